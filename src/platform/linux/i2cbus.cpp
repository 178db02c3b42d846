/*
 * Finds the I2C bus behind a display connector or a monitor, and carries DDC/CI transfers over the
 * i2c-dev character devices. Each DRM connector folder in sysfs gives a bus through its ddc link
 * or an i2c-N child. busForEdid searches the remaining i2c-dev buses by comparing EDID blocks.
 * open wraps a read-write descriptor in an I2CService, which closes it when the last shared owner
 * lets go. write and read send one I2C_RDWR message through that descriptor, and problem tells why
 * open failed.
 */
#include "i2cbus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

class I2CService : public AVService
{
public:
    // The service owns the descriptor and closes it on destruction.
    explicit I2CService(int fd) : fd(fd) {}
    ~I2CService() override { ::close(fd); }
    const int fd;
};

std::optional<int> busNumber(const QString &name)
{
    // At most four digits keeps the number within int: "i2c-12" gives 12, while "i2c-12345" or
    // "i2c-x" gives nothing.
    static const QRegularExpression pattern(QStringLiteral("^i2c-(\\d{1,4})$"));
    const auto match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

int32_t transfer(AVService &service, i2c_msg &message)
{
    i2c_rdwr_ioctl_data data{&message, 1};
    const int fd = static_cast<I2CService &>(service).fd;
    // Gives 0 on success and the errno otherwise, using EIO when errno is 0, so a failure is never
    // 0.
    return ::ioctl(fd, I2C_RDWR, &data) < 0 ? (errno ? errno : EIO) : 0;
}

} // namespace

namespace I2CBus {

std::optional<int> busOfConnector(const QString &dir)
{
    // The ddc link is resolved, and the last part of its target is read as i2c-N. A dangling link
    // resolves to an empty path and falls through to the child folders.
    const QFileInfo ddc(dir + QStringLiteral("/ddc"));
    if (ddc.exists())
        if (auto bus = busNumber(QFileInfo(ddc.canonicalFilePath()).fileName()))
            return bus;
    for (const QString &child : QDir(dir).entryList({QStringLiteral("i2c-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        if (auto bus = busNumber(child))
            return bus;
    return std::nullopt;
}

QStringList connectorDirs(const QString &root)
{
    const QDir drm(root + QStringLiteral("/sys/class/drm"));
    QStringList dirs;
    // Sorted by name, so the connector order is stable from call to call.
    for (const QString &entry : drm.entryList({QStringLiteral("card*-*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        dirs.append(drm.filePath(entry));
    return dirs;
}

std::optional<int> busFor(const QString &root, const QString &connector)
{
    // With two cards the same name can stand for two outputs: then it names none.
    std::optional<int> found;
    for (const QString &dir : connectorDirs(root)) {
        // section keeps everything after the first '-', so "card0-DP-1" matches the connector
        // "DP-1".
        if (QFileInfo(dir).fileName().section(u'-', 1) != connector)
            continue;
        const auto bus = busOfConnector(dir);
        if (!bus)
            continue;
        // The same bus found twice still counts as one answer.
        if (found && *found != *bus)
            return std::nullopt;
        found = bus;
    }
    return found;
}

bool isEdid(const QByteArray &edid)
{
    static const QByteArray header("\x00\xff\xff\xff\xff\xff\xff\x00", 8);
    return edid.size() >= edidBlock && edid.startsWith(header);
}

std::optional<int> busForEdid(const QString &root, const QByteArray &edid,
                              const std::function<QByteArray(int bus)> &edidOnBus)
{
    if (!isEdid(edid))
        return std::nullopt;
    // Buses already linked to a connector belong to a known output and are not searched.
    QSet<int> linked;
    for (const QString &dir : connectorDirs(root))
        if (const auto bus = busOfConnector(dir))
            linked.insert(*bus);
    const QByteArray wanted = edid.left(edidBlock);
    const QStringList entries = QDir(root + QStringLiteral("/sys/class/i2c-dev"))
                                    .entryList({QStringLiteral("i2c-*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        const auto bus = busNumber(entry);
        // edidOnBus runs only on unlinked buses, in name order ("i2c-10" before "i2c-2"), and the
        // first matching block wins.
        if (bus && !linked.contains(*bus) && edidOnBus(*bus).left(edidBlock) == wanted)
            return bus;
    }
    return std::nullopt;
}

QByteArray readEdid(const QString &root, int bus)
{
    const auto service = open(root, bus);
    if (!service)
        return {};
    // The EDID's first block: offset 0 written to address 0x50, then read.
    uint8_t offset = 0;
    QByteArray block(edidBlock, '\0');
    // One combined transfer: a one-byte write sets the offset to 0, then 128 bytes are read from
    // the same address.
    i2c_msg messages[2] = {{0x50, 0, 1, &offset},
                           {0x50, I2C_M_RD, uint16_t(edidBlock), reinterpret_cast<uint8_t *>(block.data())}};
    i2c_rdwr_ioctl_data data{messages, 2};
    if (::ioctl(static_cast<I2CService &>(*service).fd, I2C_RDWR, &data) < 0)
        return {};
    return block;
}

std::shared_ptr<AVService> open(const QString &root, int bus)
{
    const QByteArray path = QFile::encodeName(root + QStringLiteral("/dev/i2c-%1").arg(bus));
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_shared<I2CService>(fd);
}

LinkProblem problem(const QString &root, int bus)
{
    const QByteArray path = QFile::encodeName(root + QStringLiteral("/dev/i2c-%1").arg(bus));
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    // A node that opens now gives Unknown, since the failure lay elsewhere.
    if (fd >= 0) {
        ::close(fd);
        return LinkProblem::Unknown;
    }
    if (errno == ENOENT)
        return LinkProblem::NoDriver;
    return errno == EACCES || errno == EPERM ? LinkProblem::NoAccess : LinkProblem::Unknown;
}

int32_t write(AVService &service, uint32_t chip, uint32_t dataAddress, uint8_t *buffer, uint32_t length)
{
    // On the bus the data address goes first, then the packet.
    QByteArray bytes;
    // Only the low byte of the data address is sent. A 5-byte packet therefore becomes a 6-byte
    // message.
    bytes.append(char(dataAddress));
    bytes.append(reinterpret_cast<const char *>(buffer), length);
    i2c_msg message{uint16_t(chip), 0, uint16_t(bytes.size()), reinterpret_cast<uint8_t *>(bytes.data())};
    return transfer(service, message);
}

int32_t read(AVService &service, uint32_t chip, uint32_t, uint8_t *buffer, uint32_t length)
{
    // The data address is unused; the read sends only the chip address and fills buffer, with
    // length cut to 16 bits.
    i2c_msg message{uint16_t(chip), I2C_M_RD, uint16_t(length), buffer};
    return transfer(service, message);
}

} // namespace I2CBus
