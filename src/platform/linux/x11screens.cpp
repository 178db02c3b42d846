#include "x11screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <xcb/randr.h>

namespace {

template <typename T>
struct Reply
{
    T *p;
    ~Reply() { free(p); }
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

} // namespace

X11Screens::X11Screens()
{
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        m_connection = x11->connection();
}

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
    return list;
}

QString X11Screens::outputName(uint32_t display)
{
    if (!m_names.contains(display))
        screens();
    return m_names.value(display);
}

bool X11Screens::isBuiltin(uint32_t display)
{
    const QString name = outputName(display);
    return name.startsWith(QLatin1String("eDP")) || name.startsWith(QLatin1String("LVDS"))
           || name.startsWith(QLatin1String("DSI"));
}

uint32_t X11Screens::crtcOf(uint32_t display)
{
    if (!m_connection)
        return 0;
    Reply<xcb_randr_get_output_info_reply_t> info{xcb_randr_get_output_info_reply(
        m_connection, xcb_randr_get_output_info(m_connection, display, XCB_CURRENT_TIME), nullptr)};
    return info ? info->crtc : 0;
}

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

    if (!m_savedRamps.contains(crtc)) {
        Reply<xcb_randr_get_crtc_gamma_reply_t> current{
            xcb_randr_get_crtc_gamma_reply(m_connection, xcb_randr_get_crtc_gamma(m_connection, crtc), nullptr)};
        if (!current)
            return -1;
        Ramp saved;
        saved.red = QVector<uint16_t>(xcb_randr_get_crtc_gamma_red(current.p), xcb_randr_get_crtc_gamma_red(current.p) + n);
        saved.green =
            QVector<uint16_t>(xcb_randr_get_crtc_gamma_green(current.p), xcb_randr_get_crtc_gamma_green(current.p) + n);
        saved.blue =
            QVector<uint16_t>(xcb_randr_get_crtc_gamma_blue(current.p), xcb_randr_get_crtc_gamma_blue(current.p) + n);
        m_savedRamps.insert(crtc, saved);
    }

    QVector<uint16_t> ramp(n);
    for (int i = 0; i < n; ++i) {
        const double x = double(i) / (n - 1);
        const double v = double(min) + (double(max) - double(min)) * std::pow(x, double(gamma));
        ramp[i] = uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
    }
    const auto cookie = xcb_randr_set_crtc_gamma_checked(m_connection, crtc, n, ramp.constData(), ramp.constData(),
                                                         ramp.constData());
    xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
    const int32_t status = error ? error->error_code : 0;
    free(error);
    return status;
}

void X11Screens::restoreTransfers()
{
    if (!m_connection)
        return;
    for (auto it = m_savedRamps.cbegin(); it != m_savedRamps.cend(); ++it) {
        const Ramp &r = it.value();
        xcb_randr_set_crtc_gamma(m_connection, it.key(), r.red.size(), r.red.constData(), r.green.constData(),
                                 r.blue.constData());
    }
    m_savedRamps.clear();
    xcb_flush(m_connection);
}
