#pragma once

#include <QString>

// The keys of the dictionaries (a{sv}) that Tavlo's bus methods answer with:
// the service fills them, the command line reads them.
namespace BusKeys {

// A display's or an output's row.
inline const QString number = QStringLiteral("number"); // its place in the list, from 1
inline const QString id = QStringLiteral("id");
inline const QString name = QStringLiteral("name");
inline const QString builtin = QStringLiteral("builtin");
// A display's: "System", "DDC" or "Software", and its level from 0 to 1.
inline const QString kind = QStringLiteral("kind");
inline const QString level = QStringLiteral("level");
// An output's: whether the system plays on it, and its volume from 0 to 1
// where the volume can be read.
inline const QString isDefault = QStringLiteral("default");
inline const QString volume = QStringLiteral("volume");

// Sound.SyncState: whether a sync plays, and the Sound tab's status; status
// is Desk.KeepAwake's lines too.
inline const QString syncing = QStringLiteral("syncing");
inline const QString status = QStringLiteral("status");
// Desk.KeepAwake.
inline const QString mode = QStringLiteral("mode");
inline const QString expires = QStringLiteral("expires");
inline const QString autoActive = QStringLiteral("auto");
// Desk.Microphone.
inline const QString muted = QStringLiteral("muted");
inline const QString supported = QStringLiteral("supported");
// The Panel's methods answer with its properties.
inline const QString visible = QStringLiteral("Visible");
inline const QString tab = QStringLiteral("Tab");

} // namespace BusKeys
