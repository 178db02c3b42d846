/*
 * Holds the pocket's message; it starts as, and resets to, the staging folder's warning, or empty
 * when the folder can be used.
 */
#include "pocketstatus.h"

#include "stagingfolder.h"

PocketStatus::PocketStatus(const StagingFolder &staging, QObject *parent)
    : QObject(parent), m_staging(staging), m_text(staging.prepare().value_or(QString()))
{
}

void PocketStatus::set(const QString &text)
{
    // An equal text emits nothing.
    if (m_text == text)
        return;
    m_text = text;
    emit changed();
}

void PocketStatus::reset()
{
    set(m_staging.prepare().value_or(QString()));
}
