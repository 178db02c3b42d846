#pragma once

#include "platform/alerts.h"

#include <QList>

// Records every alert and answers with the button tests choose.
class SimAlerts : public Alerts
{
public:
    int runModal(const AlertRequest &alert) override
    {
        shown.append(alert);
        return answer;
    }

    QList<AlertRequest> shown;
    int answer = 0;
};
