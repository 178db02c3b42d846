#pragma once

#include <QUrl>

class Workspace
{
public:
    virtual ~Workspace() = default;
    // Opens a web address or a settings page; false when nothing could open it.
    virtual bool open(const QUrl &url) = 0;
};
