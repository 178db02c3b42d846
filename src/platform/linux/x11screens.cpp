/*
 * Drives per-output gamma ramps through RandR on Qt's xcb connection and maps Qt screens to RandR
 * output ids. setTransferByFormula saves a CRTC's ramp the first time it touches it and writes a
 * computed ramp. It then records the applied ramp and journals each saved/applied pair to a file.
 * restoreTransfers, run from the destructor, writes the saved ramps back and deletes the journal.
 * A later instance given the same journal path runs recoverTransfers in its constructor, undoing
 * ramps that a process killed before its own restore left in place. outputName and isBuiltin read
 * the name cache that screens() rebuilds.
 */
#include "x11screens.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <xcb/randr.h>

namespace {

// Frees the xcb reply it holds when it goes out of scope; a null reply is fine, since free does
// nothing with null.
template <typename T>
struct Reply
{
    T *p;
    ~Reply() { free(p); }
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

} // namespace

// Without Qt's X11 connection the connection stays unset, and recovery returns at once.
X11Screens::X11Screens(QString journal) : m_journal(std::move(journal))
{
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        m_connection = x11->connection();
    recoverTransfers();
}

std::optional<GammaRamp> X11Screens::currentRamp(uint32_t crtc, int size)
{
    Reply<xcb_randr_get_crtc_gamma_reply_t> reply{
        xcb_randr_get_crtc_gamma_reply(m_connection, xcb_randr_get_crtc_gamma(m_connection, crtc), nullptr)};
    if (!reply)
        return std::nullopt;
    // The reply's byte count is the 32-byte header plus length four-byte units, e.g. length 768
    // gives 32 + 3072 bytes. size is the entry count the caller expects.
    return gammaRampFromReply(reinterpret_cast<const uint8_t *>(reply.p), 32 + size_t(reply->length) * 4, size);
}

void X11Screens::setRamp(uint32_t crtc, const GammaRamp &ramp)
{
    // Not flushed here; each caller flushes or makes a round trip after its batch of ramps.
    xcb_randr_set_crtc_gamma(m_connection, crtc, ramp.size(), ramp.red.constData(), ramp.green.constData(),
                             ramp.blue.constData());
}

void X11Screens::recoverTransfers()
{
    if (!m_connection || m_journal.isEmpty())
        return;
    // A Tavlo that was killed left its ramps behind. Put back the ones still
    // as it set them; a ramp changed since belongs to someone else now.
    const auto entries = GammaJournal::load(m_journal);
    if (entries) {
        // A ramp is restored only if it still equals exactly what was applied; one entry of a
        // different length is skipped.
        for (const GammaJournal::Entry &e : *entries) {
            if (e.original.size() == e.applied.size() && currentRamp(e.crtc, e.applied.size()) == e.applied)
                setRamp(e.crtc, e.original);
        }
        xcb_flush(m_connection);
    }
    // Removed whether loading succeeded or not, so the same entries are never tried twice.
    QFile::remove(m_journal);
}

void X11Screens::writeJournal()
{
    if (m_journal.isEmpty())
        return;
    QList<GammaJournal::Entry> entries;
    // Only CRTCs with both a saved and an applied ramp are journalled; the file is rewritten after
    // each successful change.
    for (auto it = m_savedRamps.cbegin(); it != m_savedRamps.cend(); ++it) {
        if (m_appliedRamps.contains(it.key()))
            entries.append({it.key(), it.value(), m_appliedRamps.value(it.key())});
    }
    GammaJournal::save(m_journal, entries);
}

QByteArray X11Screens::edid(uint32_t display)
{
    if (!m_connection)
        return {};
    if (!m_edidAtom) {
        static const char name[] = "EDID";
        Reply<xcb_intern_atom_reply_t> atom{
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 1, sizeof name - 1, name), nullptr)};
        if (!atom || !atom->atom)
            return {};
        m_edidAtom = atom->atom;
    }
    // The base block and an extension are plenty to tell monitors apart.
    Reply<xcb_randr_get_output_property_reply_t> reply{xcb_randr_get_output_property_reply(
        m_connection, xcb_randr_get_output_property(m_connection, display, m_edidAtom, XCB_ATOM_ANY, 0, 64, 0, 0),
        nullptr)};
    if (!reply || reply->format != 8)
        return {};
    const size_t available = size_t(reply->length) * 4;
    // num_items can claim more than the reply carries, so the copy stops at the bytes really
    // received.
    const size_t length = std::min<size_t>(reply->num_items, available);
    return QByteArray(reinterpret_cast<const char *>(xcb_randr_get_output_property_data(reply.p)), qsizetype(length));
}

// Takes the connection as given, with no journal, so nothing is recovered or journalled.
X11Screens::X11Screens(xcb_connection_t *connection) : m_connection(connection) {}

X11Screens::~X11Screens()
{
    restoreTransfers();
}

QHash<QString, uint32_t> X11Screens::outputsByName()
{
    QHash<QString, uint32_t> outputs;
    if (!m_connection)
        return outputs;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    if (!screen)
        return outputs;
    Reply<xcb_randr_get_screen_resources_current_reply_t> resources{xcb_randr_get_screen_resources_current_reply(
        m_connection, xcb_randr_get_screen_resources_current(m_connection, screen->root), nullptr)};
    if (!resources)
        return outputs;
    const xcb_randr_output_t *ids = xcb_randr_get_screen_resources_current_outputs(resources.p);
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.p);
    for (int i = 0; i < count; ++i) {
        Reply<xcb_randr_get_output_info_reply_t> info{xcb_randr_get_output_info_reply(
            m_connection, xcb_randr_get_output_info(m_connection, ids[i], resources->config_timestamp), nullptr)};
        if (!info)
            continue;
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(xcb_randr_get_output_info_name(info.p)),
                                               xcb_randr_get_output_info_name_length(info.p));
        outputs.insert(name, ids[i]);
    }
    return outputs;
}

// Qt screens are matched to RandR outputs by connector name. A screen without a match keeps
// Screen's default number. The display name is the monitor model, falling back to the connector
// name when the model is blank.
QList<ScreenService::Screen> X11Screens::screens()
{
    const QHash<QString, uint32_t> outputs = outputsByName();
    QList<Screen> list;
    m_names.clear();
    for (QScreen *screen : QGuiApplication::screens()) {
        Screen s;
        const auto it = outputs.constFind(screen->name());
        if (it != outputs.constEnd()) {
            s.number = *it;
            m_names.insert(*it, screen->name());
        }
        s.name = screen->model().trimmed().isEmpty() ? screen->name() : screen->model().trimmed();
        list.append(s);
    }
    m_screenCount = int(list.size());
    return list;
}

QString X11Screens::outputName(uint32_t display)
{
    // An unknown id rebuilds the cache once; if still unknown, the name is empty and isBuiltin
    // answers false.
    if (!m_names.contains(display))
        screens();
    return m_names.value(display);
}

bool X11Screens::isBuiltin(uint32_t display)
{
    const QString name = outputName(display);
    // Connector prefixes that RandR drivers commonly give to built-in laptop and device panels.
    return name.startsWith(QLatin1String("eDP")) || name.startsWith(QLatin1String("LVDS"))
           || name.startsWith(QLatin1String("DSI"));
}

uint32_t X11Screens::crtcOf(uint32_t display)
{
    if (!m_connection)
        return 0;
    Reply<xcb_randr_get_output_info_reply_t> info{xcb_randr_get_output_info_reply(
        m_connection, xcb_randr_get_output_info(m_connection, display, XCB_CURRENT_TIME), nullptr)};
    // 0 means the output has no CRTC, as when it is switched off, or that the request failed.
    return info ? info->crtc : 0;
}

std::optional<QSize> X11Screens::modeSize(uint32_t display)
{
    const uint32_t crtc = crtcOf(display);
    if (!crtc)
        return std::nullopt;
    Reply<xcb_randr_get_crtc_info_reply_t> info{xcb_randr_get_crtc_info_reply(
        m_connection, xcb_randr_get_crtc_info(m_connection, crtc, XCB_CURRENT_TIME), nullptr)};
    if (!info || info->width == 0 || info->height == 0)
        return std::nullopt;
    return QSize(info->width, info->height);
}

// Returns -1 when there is no CRTC or the ramp cannot be read, the X error code when the server
// refuses, and 0 on success. Example: n = 3, min 0, max 1, gamma 2 gives x = 0, 0.5, 1, then v =
// 0, 0.25, 1, then 0, 16384 (16383.75 rounded) and 65535.
int32_t X11Screens::setTransferByFormula(uint32_t display, float min, float max, float gamma)
{
    const uint32_t crtc = crtcOf(display);
    if (!crtc)
        return -1;
    Reply<xcb_randr_get_crtc_gamma_size_reply_t> size{xcb_randr_get_crtc_gamma_size_reply(
        m_connection, xcb_randr_get_crtc_gamma_size(m_connection, crtc), nullptr)};
    if (!size || size->size < 2)
        return -1;
    const int n = size->size;

    // Saved only once per CRTC, so later calls still restore the ramp from before any change, not
    // an earlier formula.
    if (!m_savedRamps.contains(crtc)) {
        // The ramp's own answer must agree with the size: the CRTC may have
        // changed between the two requests.
        const auto saved = currentRamp(crtc, n);
        if (!saved)
            return -1;
        m_savedRamps.insert(crtc, *saved);
    }

    QVector<uint16_t> ramp(n);
    for (int i = 0; i < n; ++i) {
        const double x = double(i) / (n - 1);
        const double v = double(min) + (double(max) - double(min)) * std::pow(x, double(gamma));
        ramp[i] = uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
    }
    const auto cookie = xcb_randr_set_crtc_gamma_checked(m_connection, crtc, n, ramp.constData(), ramp.constData(),
                                                         ramp.constData());
    // The checked request plus request_check waits for the server, so a refusal is known before
    // the ramp is recorded.
    xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
    const int32_t status = error ? error->error_code : 0;
    free(error);
    if (status == 0) {
        // The same curve serves all three channels.
        m_appliedRamps.insert(crtc, GammaRamp{ramp, ramp, ramp});
        writeJournal();
    }
    return status;
}

void X11Screens::restoreTransfers()
{
    if (!m_connection)
        return;
    for (auto it = m_savedRamps.cbegin(); it != m_savedRamps.cend(); ++it)
        setRamp(it.key(), it.value());
    // A reply to a later request means the server has handled the ramp requests before it; the
    // input-focus answer itself is discarded.
    const bool changed = !m_savedRamps.isEmpty();
    m_savedRamps.clear();
    m_appliedRamps.clear();
    // The ramps must be back before the journal goes.
    if (changed)
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    if (!m_journal.isEmpty() && changed)
        QFile::remove(m_journal);
}
