#pragma once

#include "platform/clipboard.h"

#include <QMimeData>
#include <memory>

// A clipboard in memory: tests put data on it and read what Tavlo wrote.
class SimClipboard : public Clipboard
{
public:
    const QMimeData *mimeData() override { return data.get(); }
    void setMimeData(QMimeData *newData) override
    {
        data.reset(newData);
        ++writes;
    }

    std::unique_ptr<QMimeData> data;
    int writes = 0;
};
