// power_supply values: a <root>/sys/class/power_supply tree built from the
// input (see Fuzz::FixtureTree), read into the Desk tab's battery snapshot.
#include "fuzzsupport.h"
#include "platform/linux/sysfspower.h"
#include "power/batteryreader.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    return 0;
}

// Builds a power_supply tree from the input, reads it through SysfsPowerSources into a battery
// snapshot and checks that every reported field is in its range: charge and health within 0 to
// 100, a cycle count of zero or more, and finite watts and degrees.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Fuzz::FixtureTree tree(Fuzz::bytes(data, size));
    SysfsPowerSources sources(tree.root());
    // The result is discarded; the call only makes the source type be read from the tree before
    // the snapshot is.
    sources.providingPowerSourceType();
    const BatterySnapshot snapshot = BatteryReader::read(sources);
    if (snapshot.chargePercent)
        Fuzz::check(*snapshot.chargePercent >= 0 && *snapshot.chargePercent <= 100, "a charge beyond 0...100 %");
    if (snapshot.healthPercent)
        Fuzz::check(*snapshot.healthPercent >= 0 && *snapshot.healthPercent <= 100, "a health beyond 0...100 %");
    if (snapshot.cycleCount)
        Fuzz::check(*snapshot.cycleCount >= 0, "a negative cycle count");
    if (snapshot.powerWatts)
        Fuzz::check(std::isfinite(*snapshot.powerWatts), "a power draw that is no number");
    if (snapshot.temperatureCelsius)
        Fuzz::check(std::isfinite(*snapshot.temperatureCelsius), "a temperature that is no number");
    return 0;
}
