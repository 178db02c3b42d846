#pragma once

#include "platform/activedisplays.h"

// The displays Qt shows on: one screen per active output.
class QtActiveDisplays : public ActiveDisplays
{
    Q_OBJECT
public:
    explicit QtActiveDisplays(QObject *parent = nullptr);
    int activeDisplayCount() override;
};
