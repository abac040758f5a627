#pragma once

#include "foundation/data_tree.h"
#include "foundation/value_helpers.h"
#include "gui/format_error.h"
#include "gui/property_kinds.h"

#include <type_traits>
#include <utility>

namespace tolvin
{
/** What every property group does whatever its owner type: the bound node,
    the guard against its own echoes, and the writes into the node.

    Message thread only, like the node it is bound to. */
class PropGroupBase : public DataTree::Listener
{
public:
    /** Sets the property without undo, without comparing; the group itself
        hears of the change only with notifySelf. Nothing without a node. */
    void setProperty (const juce::Identifier& name, const juce::var& value, bool notifySelf = false);

    /** Writes the flag unless the node holds a number with the same truth value. */
    void setPropertyIfChanged (const juce::Identifier& name, bool value, bool notifySelf = false);
    /** Writes the integer unless the node holds a number that converts to it. */
    void setPropertyIfChanged (const juce::Identifier& name, int value, bool notifySelf = false);
    /** Writes the double unless the node holds a number equal to it. */
    void setPropertyIfChanged (const juce::Identifier& name, double value, bool notifySelf = false);

    /** Writes a canonical value unless the node holds the same one already:
        two numbers compare by value, tables by content, the rest strictly. */
    void setPropertyIfDifferent (const juce::Identifier& name, const juce::var& value, bool notifySelf = false);

    /** The bound node (null when the group was made without one). */
    const DataTree& getTree() const noexcept { return tree; }

    /** Whether the applier of that property is running right now, so that a
        write of it would be the group's own echo. */
    bool isApplying (const juce::Identifier& name) const noexcept
    {
        return applyingProperty != nullptr ? name == *applyingProperty : name.isNull();
    }

    /** While set, a property being applied is applied again when it changes,
        and owners do not hold back their own writes of it. */
    bool isForcingUpdate() const noexcept { return forceUpdate; }

    /** Whether the owner may write the property now: not while its applier
        runs, where the write would echo the change being applied, unless the
        group forces updates. */
    bool mayWrite (const juce::Identifier& name) const noexcept { return ! isApplying (name) || forceUpdate; }
    void setForceUpdate (bool shouldForce) noexcept { forceUpdate = shouldForce; }

protected:
    /** Binds the group to the node and listens to it (and to its descendants). */
    explicit PropGroupBase (const DataTree& node);
    ~PropGroupBase() override;

    /** Limits member to [minimum, maximum] with the clamp warning; true when it was outside. */
    template <typename Number>
    bool clampToRange (Number& member, Number minimum, Number maximum, const juce::Identifier& name) const
    {
        const auto limited = member < minimum ? minimum : (maximum < member ? maximum : member);
        if (limited == member)
            return false;

        warnValueClamped (makePropertyPathGetter (tree, name)(), minimum, maximum, member, limited);
        member = limited;
        return true;
    }

    /** Whether the pass under way reads every property: the first read (or a
        change announced without a property name). */
    bool isFirstRead() const noexcept { return changedProperty == nullptr || changedProperty->isNull(); }

    // The registration of this group on the node belongs to this handle.
    DataTree tree;
    // The property whose change is being handled; null during the first read.
    // Both point at identifiers that outlive the pass that set them (the
    // announcement's or a descriptor's), so that a step copies no identifier.
    const juce::Identifier* changedProperty = nullptr;
    // The property whose applier is running; null otherwise.
    const juce::Identifier* applyingProperty = nullptr;
    bool forceUpdate = false;

private:
    void write (const juce::Identifier& name, const juce::var& value, bool notifySelf);

    JUCE_DECLARE_NON_COPYABLE (PropGroupBase)
};

/** Binds members of an Owner to the properties of its data-tree node.

    On construction, and again for every property change of the node or of
    any node below it, the group calls Owner::applyProperties(), which runs
    each property through apply() in a fixed order. A property that the change
    does not name returns at once; the named one is read, converted to the
    member's type (wrong values are reported on "lua" and give a fallback),
    limited to its range, and written back in its canonical form when it was
    present and this is the first read or the member changed; the write does
    not reach the group again. The on-change action runs only for a live
    change that changed the member.

    The members that applyProperties touches must be constructed before the
    group, since the first read happens in its constructor. */
template <typename Owner>
class PropGroup final : public PropGroupBase
{
public:
    /** Runs after a live change of the member. */
    using OnChange = void (*) (Owner&);

    /** A property: its name, its default (converted to the member's type) and its action. */
    template <typename Default>
    struct Prop
    {
        juce::Identifier name;
        const Default* defaultValue;
        OnChange onChange = nullptr;
    };

    /** A numeric property whose value is limited to [minimum, maximum]. */
    template <typename Number>
    struct RangedProp
    {
        juce::Identifier name;
        Number minimum, maximum;
        const Number* defaultValue;
        OnChange onChange = nullptr;
    };

    /** Binds to the node (which may be null) and reads every property into the owner. */
    PropGroup (const DataTree& node, Owner& ownerToUse) : PropGroupBase (node), owner (ownerToUse)
    {
        const juce::ScopedValueSetter<const juce::Identifier*> firstRead (changedProperty, nullptr);
        owner.applyProperties();
    }

    /** One step of applyProperties: applies the property when the change
        names it, and always in the first read, where the member takes the
        value read or, for an absent property, the default. Returns
        applyPropertyChange's answer. */
    template <typename Member, typename Descriptor>
    bool apply (Member& member, const Descriptor& prop)
    {
        return applyPropertyChange (member, prop, isFirstRead() ? prop.name : *changedProperty);
    }

    /** Applies the property when applied names it. Returns false when it does
        not, and in the first read; true when a live change was handled. */
    template <typename Member, typename Default>
    bool applyPropertyChange (Member& member, const Prop<Default>& prop, const juce::Identifier& applied)
    {
        return applyValue (member, prop.name, *prop.defaultValue, prop.onChange, applied,
                           [] (Member&) { return false; });
    }

    /** The same for a ranged property: the value (or default) is clamped with a warning. */
    template <typename Member, typename Number>
    bool applyPropertyChange (Member& member, const RangedProp<Number>& prop, const juce::Identifier& applied)
    {
        return applyValue (member, prop.name, *prop.defaultValue, prop.onChange, applied,
                           [&] (Member& value) {
                               return clampToRange (value, static_cast<Member> (prop.minimum),
                                                    static_cast<Member> (prop.maximum), prop.name);
                           });
    }

    /** Handles a change of the node or of a node below it, by the property's name. */
    void propertyChanged (DataTree&, const juce::Identifier& property) override
    {
        const juce::ScopedValueSetter<const juce::Identifier*> change (changedProperty, &property);
        owner.applyProperties();
    }

private:
    /** The default as the member's type; the default itself when it has that type already. */
    template <typename Member, typename Default>
    static decltype (auto) asMember (const Default& value)
    {
        if constexpr (std::is_same_v<Member, Default>)
            return (value);
        else
            return static_cast<Member> (value);
    }

    // Nothing is copied before the name is known to match: most steps of a
    // pass are for other properties.
    template <typename Member, typename Default, typename Clamp>
    bool applyValue (Member& member, const juce::Identifier& name, const Default& defaultValue, OnChange onChange,
                     const juce::Identifier& applied, Clamp&& clamp)
    {
        if (applied != name)
            return false;

        // The echo of a write this applier is making further up the stack.
        if (! forceUpdate && isApplying (applied))
            return true;

        const juce::ScopedValueSetter<const juce::Identifier*> applying (applyingProperty, &applied);
        using Kind = PropertyKind<Member>;

        // The path is worked out only for a message. The read works on a copy
        // of the value, which stays valid whatever a message's listeners change.
        const auto path = [this, &name] { return makePropertyPathGetter (tree, name)(); };
        const auto& stored = tree.getProperty (name);
        const bool present = ! stored.isVoid();
        Member next = present ? Kind::read (juce::var (stored), path, asMember<Member> (defaultValue))
                              : Member (asMember<Member> (defaultValue));

        const bool clamped = clamp (next);
        const bool live = ! isFirstRead();
        const bool changed = Kind::differs (next, member);
        member = std::move (next);

        if (present && (! live || changed || clamped))
            Kind::write (*this, name, member);

        if (live && changed && onChange != nullptr)
            onChange (owner);

        return live;
    }

    Owner& owner;
};
} // namespace tolvin
