/*
 * Guards and tears down one generation's graph, so that nothing outlives what it points to.
 */
#include "engine/audio_engine_generation.h"

namespace tolvin
{
AudioEngineGeneration::AudioEngineGeneration (std::shared_ptr<DataTreeFIFO> mirrorToUse, const AudioBusLayout& layout)
    : mirror (std::move (mirrorToUse)), busLayout (layout)
{
    graph.setListener (&graphListener);
}

AudioEngineGeneration::~AudioEngineGeneration()
{
    releaseGraph();
}

bool AudioEngineGeneration::isPlayable() const noexcept
{
    // isBuilt() comes first because it proves io holds a value before the arrow reads it.
    return isBuilt() && io->getTerminal() != nullptr && graph.isPrepared();
}

void AudioEngineGeneration::releaseGraph()
{
    io.reset();
    graph.clear();
    environment.reset();
}
} // namespace tolvin
