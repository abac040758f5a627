/*
 * Reports parameter corrections at once on the thread that made the parameter, and through a
 * bounded ring from other threads. The public methods pack their arguments into a fixed-size
 * record for post, which logs or queues it; flushParameterMessages drains the ring and calls log
 * on each record's source. The ring, the drop counter, the mutex and the drain buffer are shared
 * by all parameters. A record names its source by raw pointer, so the destructor flushes before
 * the object goes, and the mutex makes it wait for a flush running on another thread.
 */
#include "engine/parameter_messages.h"

#include "engine/choice_parameter.h"
#include "foundation/cpu_pause.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/spin_guarded_ring.h"
#include "foundation/value_helpers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace tolvin
{
namespace detail
{
    // Holds plain values, pointers and an inline text buffer, so that filling and copying a record
    // allocates nothing.
    struct ParameterMessageRecord
    {
        enum class Kind : std::uint8_t
        {
            greaterThan,
            lessThan,
            lessThanSafeMinimum,
            greaterThanSafeMaximum,
            exposedCannotChange,
            numberNotExposed,
            choiceNotExposed,
            unexpectedChoice,
            arrayMayNotChange
        };

        /** The bytes a choice's text keeps, its terminating zero included. */
        static constexpr std::size_t textCapacity = 96;

        // Stays valid while the record waits, because the source's destructor flushes first.
        const ParameterMessages* source = nullptr;
        Kind kind = Kind::greaterThan;
        ParameterProperty property = ParameterProperty::value;
        ParameterProperty other = ParameterProperty::value;
        // Tells formatNumber to print the number as a whole one, since both kinds travel as
        // double.
        bool integer = false;
        double number = 0.0;
        // Set for unexpectedChoice alone, and log dereferences it for that kind without a check.
        const ChoiceList* choices = nullptr;
        std::array<char, textCapacity> text {};
    };
} // namespace detail

namespace
{
    using Record = detail::ParameterMessageRecord;
    using Kind = Record::Kind;

    // Far more than the corrections of one block of changes; one slot stays empty.
    using Queue = SpinGuardedRing<Record, 257>;
    // A push meets the flag held only while a flush copies the records out.
    constexpr int pushAttempts = 64;
    // What a cut text ends in.
    constexpr char cutMark[] = "[...]";

    // Made when the program starts, so that no processing thread makes them.
    Queue queue;
    // Counted by post and taken by the next flush.
    std::atomic<std::uint64_t> dropped { 0 };
    // Keeps a parameter from going while a flush formats a record that names it.
    std::mutex flushing;
    // Used only with the flushing mutex held; the records in it are logged after they have left
    // the ring.
    Queue::DrainBuffer drained;

    /** The text as far as it fits, cut at a character's start and marked when it does not. */
    void copyText (std::array<char, Record::textCapacity>& target, const char* text) noexcept
    {
        const auto length = std::strlen (text);
        // Strictly less, because the terminating zero needs a byte too: 95 bytes fit in 96, and 96
        // are cut.
        if (length < target.size())
        {
            std::memcpy (target.data(), text, length + 1);
            return;
        }

        // sizeof counts the mark's zero as well, so 96 - 6 = 90 bytes of text remain at most.
        auto kept = target.size() - sizeof (cutMark);
        // A byte of the form 10xxxxxx continues a UTF-8 character. If a two-byte character sits at
        // 89 and 90, the cut at 90 would split it, so kept drops to 89 and the whole character
        // goes.
        while (kept > 0 && (static_cast<unsigned char> (text[kept]) & 0xC0) == 0x80)
            --kept;
        std::memcpy (target.data(), text, kept);
        std::memcpy (target.data() + kept, cutMark, sizeof (cutMark));
    }

    std::string formatNumber (double number, bool integer)
    {
        return integer ? fmt::format ("{}", std::llround (number)) : fmt::format ("{}", number);
    }

    juce::String name (ParameterProperty property)
    {
        return getIdentifier (property).toString();
    }
} // namespace

const juce::Identifier& getIdentifier (ParameterProperty property) noexcept
{
    switch (property)
    {
        case ParameterProperty::min: return ids::min;
        case ParameterProperty::max: return ids::max;
        case ParameterProperty::defaultValue: return ids::defaultValue;
        case ParameterProperty::exposed: return ids::exposed;
        // Leaves the switch for the return below, which also gives the function a result for a
        // value outside the enumeration.
        case ParameterProperty::value: break;
    }
    return ids::value;
}

ParameterMessages::ParameterMessages (const DataTree& parameterTree, juce::String arrayText)
    : path (parameterTree.isValid() ? getObjectPath (parameterTree) : juce::String()),
      arrayChangeText (std::move (arrayText))
{
}

ParameterMessages::~ParameterMessages()
{
    // Logs the waiting records of other parameters too, as the ring is drained as a whole.
    flushParameterMessages();
}

void ParameterMessages::greaterThan (ParameterProperty property, ParameterProperty other) const
{
    post ({ this, Kind::greaterThan, property, other });
}

void ParameterMessages::lessThan (ParameterProperty property, ParameterProperty other) const
{
    post ({ this, Kind::lessThan, property, other });
}

void ParameterMessages::lessThanSafeMinimum (double safeMinimum, bool integer) const
{
    // The second property is not used by this message; it is repeated only to reach the integer
    // and number fields behind it.
    post ({ this, Kind::lessThanSafeMinimum, ParameterProperty::min, ParameterProperty::min, integer, safeMinimum });
}

void ParameterMessages::greaterThanSafeMaximum (double safeMaximum, bool integer) const
{
    post ({ this, Kind::greaterThanSafeMaximum, ParameterProperty::max, ParameterProperty::max, integer, safeMaximum });
}

void ParameterMessages::exposedCannotChange() const
{
    post ({ this, Kind::exposedCannotChange, ParameterProperty::exposed });
}

void ParameterMessages::numberNotExposed (ParameterProperty property, double number, bool integer) const
{
    post ({ this, Kind::numberNotExposed, property, property, integer, number });
}

void ParameterMessages::choiceNotExposed (ParameterProperty property, const juce::Identifier& choice) const
{
    Record record { this, Kind::choiceNotExposed, property };
    // Copies the bytes, so the record does not depend on the identifier once this call returns.
    copyText (record.text, choice.getCharPointer());
    post (record);
}

void ParameterMessages::unexpectedChoice (ParameterProperty property, const ChoiceList& list,
                                          const juce::String& requested) const
{
    Record record { this, Kind::unexpectedChoice, property };
    record.choices = &list;
    copyText (record.text, requested.toRawUTF8());
    post (record);
}

void ParameterMessages::arrayMayNotChange() const
{
    post ({ this, Kind::arrayMayNotChange });
}

void ParameterMessages::post (const Record& record) const
{
    // Compares with the constructing thread, so a parameter made elsewhere would log directly on
    // that thread instead.
    if (std::this_thread::get_id() == owner)
    {
        // What waits came first.
        flushParameterMessages();
        log (record);
        return;
    }

    // A full ring fails like a busy one, so a record may use up all 64 attempts before it is
    // counted as dropped. The bound keeps the processing thread from waiting for a flush without
    // end.
    for (int attempt = 0; attempt < pushAttempts; ++attempt)
    {
        if (queue.tryPush (record))
            return;
        cpuPause();
    }
    // Relaxed is enough, as the counter publishes no other data.
    dropped.fetch_add (1, std::memory_order_relaxed);
}

// Builds strings and so allocates, which is why post calls it only on the owner thread and leaves
// the rest to a flush.
void ParameterMessages::log (const Record& record) const
{
    const auto property = name (record.property);
    const juce::String text (juce::CharPointer_UTF8 (record.text.data()));

    switch (record.kind)
    {
        case Kind::greaterThan:
            luaError ("{0}.{1} is greater than {0}.{2}", path, property, name (record.other));
            break;
        case Kind::lessThan: luaError ("{0}.{1} is less than {0}.{2}", path, property, name (record.other)); break;
        case Kind::lessThanSafeMinimum:
            luaError ("{}.{} is less than safe minimum ({})", path, property,
                      formatNumber (record.number, record.integer));
            break;
        case Kind::greaterThanSafeMaximum:
            luaError ("{}.{} is greater than safe maximum ({})", path, property,
                      formatNumber (record.number, record.integer));
            break;
        case Kind::exposedCannotChange: luaWarning ("{}.{} cannot be modified, ignoring.", path, property); break;
        case Kind::numberNotExposed:
            luaWarning ("{}.{}: value '{}' is not an exposed value", path, property,
                        formatNumber (record.number, record.integer));
            break;
        case Kind::choiceNotExposed:
            luaError ("{}.{}: value '{}' is not an exposed value", path, property, text);
            break;
        // This helper takes the parameter's full name as one string, so path and property are
        // joined here.
        case Kind::unexpectedChoice: reportUnexpectedChoice (*record.choices, text, path + "." + property); break;
        case Kind::arrayMayNotChange: logLua (logErr, arrayChangeText.toStdString()); break;
    }
}

void flushParameterMessages()
{
    // A line logged here that changed a parameter would flush again: what it says waits for the next flush.
    thread_local bool flushingHere = false;
    // Locking the mutex again on the same thread would be undefined for std::mutex, and a nested
    // drain would overwrite the records being logged.
    if (flushingHere)
        return;
    const juce::ScopedValueSetter<bool> inFlush (flushingHere, true);
    // Held through the logging loop as well, not just the drain, because the loop still follows
    // the source pointers.
    const std::scoped_lock lock (flushing);
    const auto count = queue.drain (drained);
    for (std::size_t i = 0; i < count; ++i)
        drained[i].source->log (drained[i]);

    // Reads and zeroes the counter in one step, so a drop counted meanwhile is kept for the next
    // flush.
    if (const auto lost = dropped.exchange (0, std::memory_order_relaxed); lost > 0)
        luaWarning ("Parameter messages: {} dropped while their queue was full", lost);
}
} // namespace tolvin
