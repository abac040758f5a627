/*
 * Converts between note events and control signals: five nodes turn events into a mono stream, and
 * NoteGenerator turns parameters into note events. The stream nodes share one scheme: process
 * hands the block to walkEvents, renderStretch writes a run of samples from the current state, and
 * applyEvent changes that state. The state outlives the block, so a value holds until a later
 * event replaces it; prepare and reset put it back to rest.
 */
#include "nodes/events/event_control_nodes.h"

#include "engine/engine_environment_view.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

#include <algorithm>
#include <cmath>

namespace tolvin
{
namespace
{
    constexpr std::int32_t highestNote = 127;

    /** A note number from an event (scripts may send any int32) as a pitch. */
    double limitedNote (std::int32_t midiNote) noexcept
    {
        // Without the clamp an extreme number would give an absurd or infinite frequency; -5
        // becomes 0 and 500 becomes 127.
        return static_cast<double> (std::clamp (midiNote, 0, highestNote));
    }

    /** Fills the stretch of the mono output with a constant. */
    void fillStretch (AudioOutput& output, std::int32_t start, std::int32_t numSamples, float value) noexcept
    {
        juce::FloatVectorOperations::fill (output.getWritePointer (0) + start, value, numSamples);
    }

    /** The stretch of the mono output as a region of a block. */
    juce::dsp::AudioBlock<float> stretchOf (AudioOutput& output, std::int32_t start, std::int32_t numSamples) noexcept
    {
        return output.getWriteBlock().getSubBlock (static_cast<std::size_t> (start),
                                                   static_cast<std::size_t> (numSamples));
    }
} // namespace

//==============================================================================
FrequencyStream::FrequencyStream (const DataTree&)
{
    addPorts (eventsIn, audioOut);
}

void FrequencyStream::prepare (double, int)
{
    frequency = restingFrequency;
}

void FrequencyStream::reset()
{
    frequency = restingFrequency;
}

void FrequencyStream::process (const BlockContext& context)
{
    walkEvents (eventsIn.getSourceEvents(), context.numSamples);
}

void FrequencyStream::renderStretch (std::int32_t start, std::int32_t numSamples) noexcept
{
    fillStretch (audioOut, start, numSamples, frequency);
}

void FrequencyStream::applyEvent (const Event& event) noexcept
{
    // The cast's result is used unchecked, so this must be called with note ons only.
    const auto midiNote = limitedNote (event.as<Event::NoteOn>()->midiNote);
    // Equal temperament with note 69 at 440 Hz: note 81 gives 440 · 2 = 880 Hz and note 60 about
    // 261.6 Hz.
    frequency = static_cast<float> (440.0 * std::pow (2.0, (midiNote - 69.0) / 12.0));
}

//==============================================================================
VolumeStream::VolumeStream (const DataTree& tree) : sensitivityParameter (ids::sensitivity, 0.0, 1.0, tree, 1.0)
{
    addPorts (eventsIn, audioOut);
}

// Maps velocity v and sensitivity s to a gain, sliding from a constant 1 at s = 0 to v² at s = 1.
// For v = 0.5 and s = 0.5 it gives 1 - 0.75 · 0.5 = 0.625.
float VolumeStream::gainFor (float v, float s) noexcept
{
    // Tested first, so that velocity 0 is silent at every sensitivity; the formula alone would
    // give 1 at s = 0. It also keeps the stream at 0 before the first note.
    if (v == 0.0f)
        return 0.0f;
    if (s == 1.0f)
        return v * v;
    if (s == 0.0f)
        return 1.0f;
    return 1.0f - (1.0f - v * v) * s;
}

void VolumeStream::prepare (double, int)
{
    reset();
}

void VolumeStream::reset()
{
    gain = 0.0f;
    velocity = 0.0f;
    heldNote.reset();
}

void VolumeStream::process (const BlockContext& context)
{
    sensitivity = static_cast<float> (sensitivityParameter.getValue());
    // Recomputed from the stored velocity, so a change of sensitivity also reaches a note that is
    // already sounding.
    gain = gainFor (velocity, sensitivity);
    walkEvents (eventsIn.getSourceEvents(), context.numSamples);
}

void VolumeStream::renderStretch (std::int32_t start, std::int32_t numSamples) noexcept
{
    fillStretch (audioOut, start, numSamples, gain);
}

void VolumeStream::applyEvent (const Event& event) noexcept
{
    if (const auto* on = event.as<Event::NoteOn>())
    {
        if (heldNote.has_value())
        {
            // A phrase keeps the gain of its first note.
            heldNote = *on;
        }
        else if (std::isfinite (on->velocity))
        {
            // A note with a non-finite velocity gets no further than the test above: it is not
            // held and the previous gain stays.
            velocity = on->velocity;
            gain = gainFor (velocity, sensitivity);
            heldNote = *on;
        }
        return;
    }

    const auto* off = event.as<Event::NoteOff>();
    // Only the off of the latest note ends the phrase. After 60 and then 64, the off of 60 is
    // ignored. The gain itself stays after the off, for whatever still rings.
    if (heldNote.has_value() && off->midiNote == heldNote->midiNote)
        heldNote.reset();
}

//==============================================================================
FrequencyOffsetStream::FrequencyOffsetStream (const DataTree& tree) : range (ids::range, 0.0, 96.0, tree, 0.0)
{
    addPorts (eventsIn, audioOut);
}

void FrequencyOffsetStream::prepare (double sampleRate, int)
{
    offset.setRampLength (static_cast<int> (std::floor (static_cast<float> (sampleRate) * rampSeconds)));
    // Starts at no offset, so the first pitch event ramps away from 0.
    offset.setCurrentAndTargetValue (0.0f);
}

void FrequencyOffsetStream::reset()
{
    offset.setCurrentAndTargetValue (0.0f);
}

void FrequencyOffsetStream::process (const BlockContext& context)
{
    walkEvents (eventsIn.getSourceEvents(), context.numSamples);
}

void FrequencyOffsetStream::renderStretch (std::int32_t start, std::int32_t numSamples) noexcept
{
    offset.fill (stretchOf (audioOut, start, numSamples));
}

void FrequencyOffsetStream::applyEvent (const Event& event) noexcept
{
    const auto* shared = event.as<Event::SharedPitch>();
    // An event that is not a shared pitch is taken to be a voice pitch without a check, so no
    // other kind may arrive here.
    const auto pitch = shared != nullptr ? shared->value : event.as<Event::VoicePitch>()->value;
    // The range is read only when a pitch event arrives; changing it does not move an offset
    // already set. A pitch of 0.5 with a range of 12 gives 6.
    const auto target = pitch * static_cast<float> (range.getValue());
    // A non-finite target would stay in the ramp and spoil later output, so the old target is
    // kept.
    if (std::isfinite (target))
        offset.setTargetValue (target);
}

//==============================================================================
GlideOffset::GlideOffset (const DataTree& tree)
    : time (ids::time, 0.0, 120.0, tree, 0.0), resetBetweenChords (ids::resetBetweenChords, 0.0, 1.0, tree, 0.0)
{
    addPorts (eventsIn, audioOut);
}

void GlideOffset::prepare (double newSampleRate, int)
{
    // Must come before reset, which computes the ramp length from it.
    sampleRate = static_cast<float> (newSampleRate);
    reset();
}

void GlideOffset::reset()
{
    glide.setRampLength (static_cast<int> (std::floor (lastTime * sampleRate)));
    glide.setCurrentAndTargetValue (0.0f);
    // With no note remembered, the next one has nothing to glide from and starts no glide.
    rememberedNote.reset();
}

void GlideOffset::takeTime (float seconds) noexcept
{
    // A ramp under way restarts from where it is towards the same target over the new length.
    const auto wasRamping = glide.isRamping();
    // Both are read before the length changes, so that the restart does not depend on what the new
    // length does to the ramp.
    const auto current = glide.getCurrentValue(), target = glide.getTargetValue();
    glide.setRampLength (static_cast<int> (std::floor (sampleRate * seconds)));
    if (wasRamping)
    {
        glide.setCurrentAndTargetValue (current);
        glide.setTargetValue (target);
    }
    lastTime = seconds;
}

void GlideOffset::process (const BlockContext& context)
{
    // Done before the events are walked, so that a note in this block already glides over the new
    // time. Comparing first keeps an unchanged time from restarting the ramp.
    if (const auto seconds = static_cast<float> (time.getValue()); seconds != lastTime)
        takeTime (seconds);
    walkEvents (eventsIn.getSourceEvents(), context.numSamples);
}

void GlideOffset::renderStretch (std::int32_t start, std::int32_t numSamples) noexcept
{
    // A glide time of 0 gives zeros whatever state the ramp is in.
    if (glide.isRamping() && lastTime != 0.0f)
        glide.fill (stretchOf (audioOut, start, numSamples));
    else
        fillStretch (audioOut, start, numSamples, 0.0f);
}

void GlideOffset::applyEvent (const Event& event) noexcept
{
    if (const auto* on = event.as<Event::NoteOn>())
    {
        if (rememberedNote.has_value())
        {
            // Distance from the pitch now sounding to the new note, in note numbers. From 60 to 64
            // it is -4, which then ramps to 0. If 67 arrives when that glide stands at -2, the
            // result is 64 - 2 - 67 = -5, so the pitch goes on from 62 without a jump.
            const auto distance = static_cast<float> (limitedNote (rememberedNote->midiNote) + glide.getCurrentValue()
                                                      - limitedNote (on->midiNote));
            glide.setCurrentAndTargetValue (distance);
            glide.setTargetValue (0.0f);
        }
        rememberedNote = *on;
        return;
    }

    const auto* off = event.as<Event::NoteOff>();
    // With the reset off, the note stays remembered after its release and the next one glides from
    // it even after a pause.
    if (resetsBetweenChords() && rememberedNote.has_value() && off->midiNote == rememberedNote->midiNote)
        rememberedNote.reset();
}

//==============================================================================
NoteGenerator::NoteGenerator (const NodeCreationArguments& arguments)
    : view (arguments.view), events (&arguments.view.getEventMemory()), note (ids::note, 0, 127, arguments.tree, 0),
      play (ids::play, 0, 1, arguments.tree, 0)
{
    // A block emits at most a note off and a note on.
    events.reserve (2);
    addPorts (eventsOut);
}

void NoteGenerator::prepare (double, int)
{
    reset();
}

void NoteGenerator::reset()
{
    events.clear();
    // Emits no note off; if play is still on, the next process call sends a fresh note on.
    playing = false;
}

bool NoteGenerator::clearOutputEvents()
{
    // process only appends, so the list has to be emptied between blocks or old events would be
    // sent again.
    events.clear();
    return true;
}

void NoteGenerator::emit (const Event::Data& data) noexcept
{
    // An event that finds no place is counted as dropped rather than reported as an error.
    if (! insertEventSorted (events, Event (data, Event::Properties (&view.getEventMemory()))))
        view.countDroppedEvents();
}

void NoteGenerator::process (const BlockContext&)
{
    const auto wanted = note.getValue();
    const auto shouldPlay = play.getValue() != 0;
    if (playing)
    {
        if (shouldPlay && wanted == currentNote)
            return;
        // The off carries the note that was started, not the one now wanted, and goes out before
        // the new on. A change from 60 to 64 while playing emits off 60, then on 64, both at time
        // 0.
        emit (Event::NoteOff { 0, currentNote, 1.0f });
        playing = false;
    }

    if (shouldPlay)
    {
        currentNote = wanted;
        playing = true;
        emit (Event::NoteOn { 0, currentNote, 1.0f, 0 });
    }
}

//==============================================================================
PropertyStream::PropertyStream (const NodeCreationArguments& arguments)
{
    const auto& tree = arguments.tree;
    // The property name is mandatory, whereas the address further down may be absent; an address
    // of any type but a string is an error.
    const auto& property = tree.getProperty (ids::property);
    if (property.isString() && property.toString().isNotEmpty())
        reader = EventProperty (property.toString().toStdString(), arguments.view);
    else
        luaError ("PropertyStream '{}' requires a non-empty string value for '{}'", getObjectPath (tree),
                  ids::property.toString());

    const auto& address = tree.getProperty (ids::address);
    if (address.isString())
        pattern = EventAddress::fromText (address.toString().toStdString(), arguments.view);
    else if (! address.isVoid())
        luaError ("PropertyStream '{}' requires a string value or nil for '{}'", getObjectPath (tree),
                  ids::address.toString());

    addPorts (eventsIn, audioOut);
}

void PropertyStream::prepare (double, int)
{
    value = 0.0f;
}

void PropertyStream::reset()
{
    value = 0.0f;
}

void PropertyStream::process (const BlockContext& context)
{
    walkEvents (eventsIn.getSourceEvents(), context.numSamples);
}

void PropertyStream::renderStretch (std::int32_t start, std::int32_t numSamples) noexcept
{
    fillStretch (audioOut, start, numSamples, value);
}

void PropertyStream::applyEvent (const Event& event) noexcept
{
    if (! pattern.matches (event))
        return;
    // An invalid reader counts as reading 0, while a valid one may find nothing in the event,
    // which leaves the value as it was.
    const auto read = reader.isValid() ? reader.read (event) : std::optional<float> (0.0f);
    // Keeps NaN and infinity out of the stream, where they would otherwise hold until the next
    // matching event.
    if (read.has_value() && std::isfinite (*read))
        value = *read;
}
} // namespace tolvin
