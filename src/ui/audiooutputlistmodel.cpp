/*
 * Builds one row per output from the manager's outputs, its selected set and its volume table.
 * sync rebuilds the full list whenever any of the three manager signals fires, and hands it to
 * setRows. Rows are keyed by the output's uid through key.
 */
#include "audiooutputlistmodel.h"

#include "sound/audiooutputmanager.h"

AudioOutputListModel::AudioOutputListModel(AudioOutputManager &manager, QObject *parent)
    : RowListModel(parent), m_manager(manager)
{
    // Filled at once, so the model has rows before the manager sends any signal.
    sync();
    connect(&manager, &AudioOutputManager::outputsChanged, this, &AudioOutputListModel::sync);
    connect(&manager, &AudioOutputManager::selectedChanged, this, &AudioOutputListModel::sync);
    connect(&manager, &AudioOutputManager::volumesChanged, this, &AudioOutputListModel::sync);
}

QVariant AudioOutputListModel::data(const QModelIndex &index, int role) const
{
    const AudioOutputRow *row = rowAt(index);
    if (!row)
        return {};
    switch (role) {
    case IdRole: return row->output.id;
    case UidRole: return row->output.uid;
    case NameRole: return row->output.name;
    case IsBuiltInRole: return row->output.isBuiltIn;
    case TickedRole: return row->ticked;
    // A device whose volume can't be read shows the middle.
    case VolumeRole: return row->volume.value_or(0.5);
    }
    return {};
}

QHash<int, QByteArray> AudioOutputListModel::roleNames() const
{
    return {{IdRole, "outputId"}, {UidRole, "uid"}, {NameRole, "name"}, {IsBuiltInRole, "isBuiltIn"},
            {TickedRole, "ticked"}, {VolumeRole, "volume"}};
}

void AudioOutputListModel::sync()
{
    // An output is ticked when its uid is in the selected set.
    const QSet<QString> selected = m_manager.selected();
    const QHash<QString, double> volumes = m_manager.volumes();
    QList<AudioOutputRow> rows;
    for (const AudioOutput &output : m_manager.outputs()) {
        // Volumes are looked up by uid; an output absent from the table gets no volume, which data
        // then shows as 0.5.
        const auto volume = volumes.constFind(output.uid);
        rows.append({output, selected.contains(output.uid),
                     volume == volumes.cend() ? std::nullopt : std::optional(*volume)});
    }
    setRows(rows);
}
