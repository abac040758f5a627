#pragma once

#include "foundation/data_tree.h"

#include <cstdint>
#include <thread>

namespace tolvin
{
struct ChoiceList;

/** The properties of a parameter's child object that its messages name. */
enum class ParameterProperty : std::uint8_t
{
    min,
    max,
    defaultValue,
    value,
    exposed
};

/** The identifier of the property: "min", "max", "defaultValue", "value" or "exposed". */
const juce::Identifier& getIdentifier (ParameterProperty property) noexcept;

namespace detail
{
    /** One message waiting in the queue. */
    struct ParameterMessageRecord;
} // namespace detail

/** What a node parameter reports on "lua" when a change of its tree needs
    correcting, without allocating where the change is made.

    On the thread that made the parameter (the message thread, which builds
    the graphs) a message is formatted and logged at once. On any other
    thread (the processing thread, where the engine applies its copy's
    changes) it becomes a fixed-size record (which parameter, which message,
    the numbers, a choice's text cut to fit) in a lock-free queue; the message
    thread formats and logs the waiting records with the same words when it
    flushes them (flushParameterMessages: the engine's update does, and so
    does every parameter that goes). A record finding the queue full is
    dropped and counted, and the next flush says how many went.

    The object path of the parameter's tree is taken when the parameter is
    made, on the thread that builds the node; the parameter must not move. */
class ParameterMessages
{
public:
    /** Messages of the parameter whose child object this is (null: "unnamed").
        arrayChangeText is the whole text of arrayMayNotChange, for an array
        parameter. Message thread. */
    explicit ParameterMessages (const DataTree& parameterTree, juce::String arrayChangeText = {});
    /** Logs the records still waiting, so that none outlives its parameter. */
    ~ParameterMessages();

    /** "{0}.{1} is greater than {0}.{2}" (error), property and other. */
    void greaterThan (ParameterProperty property, ParameterProperty other) const;
    /** "{0}.{1} is less than {0}.{2}" (error), property and other. */
    void lessThan (ParameterProperty property, ParameterProperty other) const;
    /** "{}.{} is less than safe minimum ({})" (error) for "min". */
    void lessThanSafeMinimum (double safeMinimum, bool integer) const;
    /** "{}.{} is greater than safe maximum ({})" (error) for "max". */
    void greaterThanSafeMaximum (double safeMaximum, bool integer) const;
    /** "{}.{} cannot be modified, ignoring." (warning) for "exposed". */
    void exposedCannotChange() const;
    /** "{}.{}: value '{}' is not an exposed value" with a number (warning). */
    void numberNotExposed (ParameterProperty property, double number, bool integer) const;
    /** "{}.{}: value '{}' is not an exposed value" with a choice's text (error). */
    void choiceNotExposed (ParameterProperty property, const juce::Identifier& choice) const;
    /** The warning of findChoice: the requested text is none of the list's
        choices, which are listed, and its default is used. The list must
        live as long as this object. */
    void unexpectedChoice (ParameterProperty property, const ChoiceList& list, const juce::String& requested) const;
    /** The array parameter's arrayChangeText (error). */
    void arrayMayNotChange() const;

    /** The object path of the parameter's tree. */
    const juce::String& getPath() const noexcept { return path; }

    ParameterMessages (const ParameterMessages&) = delete;
    ParameterMessages& operator= (const ParameterMessages&) = delete;

    /** Formats and logs one record of this parameter; message thread. */
    void log (const detail::ParameterMessageRecord& record) const;

private:
    void post (const detail::ParameterMessageRecord& record) const;

    juce::String path;
    juce::String arrayChangeText;
    std::thread::id owner = std::this_thread::get_id();
};

/** Formats and logs every waiting parameter message, oldest first, and a
    warning when some were dropped since the last flush. Message thread (any
    thread that may destroy parameters). */
void flushParameterMessages();
} // namespace tolvin
