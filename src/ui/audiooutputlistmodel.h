#pragma once

#include "rowlistmodel.h"
#include "sound/audiooutput.h"

#include <QtQml/qqmlregistration.h>

class AudioOutputManager;

// One output device as a row of the Sound tab, with its tick and its volume.
struct AudioOutputRow
{
    AudioOutput output;
    bool ticked = false;
    // Unset when the device's volume can't be read.
    std::optional<double> volume;

    bool operator==(const AudioOutputRow &) const = default;
};

// The Sound tab's output rows: one per device, changed in place when its
// tick or volume changes.
class AudioOutputListModel : public RowListModel<AudioOutputRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")

public:
    enum Role { IdRole = Qt::UserRole + 1, UidRole, NameRole, IsBuiltInRole, TickedRole, VolumeRole };

    explicit AudioOutputListModel(AudioOutputManager &manager, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QString key(const AudioOutputRow &row) const override { return row.output.uid; }
    void sync();

    AudioOutputManager &m_manager;
};
