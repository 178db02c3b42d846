#pragma once

#include <QString>

// Whether the computer under root has a lid: the ACPI button driver lists
// one, or an input device reports the lid switch.
bool hasLidSwitch(const QString &root);
