#pragma once

#include "platform/alerts.h"

// Alerts as Qt warning message boxes, kept above other windows since Tavlo
// has no main window to belong to.
class MessageBoxAlerts : public Alerts
{
public:
    int runModal(const AlertRequest &alert) override;
};
