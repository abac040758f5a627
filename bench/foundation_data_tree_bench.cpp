// DataTree against juce::ValueTree on the same work. Each case times our tree
// and JUCE's in alternating batches, so that both see the same load on the
// machine, and reports per operation "DataTree" and "ValueTree" (seconds, shown
// scaled) and "ratio" (ours / JUCE's; at or below 1 is the goal). The Time
// column covers one batch of each.
#include "bench/batch_comparison.h"
#include "foundation/data_tree.h"

namespace
{
const juce::Identifier nodeType ("Node"), valueName ("value");

struct NullDataTreeListener final : tolvin::DataTree::Listener
{
    void propertyChanged (tolvin::DataTree&, const juce::Identifier&) override { benchmark::ClobberMemory(); }
};

struct NullValueTreeListener final : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { benchmark::ClobberMemory(); }
};

constexpr bool isJuce (const juce::ValueTree*)
{
    return true;
}
constexpr bool isJuce (const tolvin::DataTree*)
{
    return false;
}

template <typename Tree>
void append (Tree& parent, const Tree& child)
{
    if constexpr (isJuce (static_cast<Tree*> (nullptr)))
        parent.appendChild (child, nullptr);
    else
        parent.addChild (child, -1, nullptr);
}

/** Runs batches of ours and JUCE's operation in turn and reports both and their ratio. */
template <typename Ours, typename Juce>
void compare (benchmark::State& state, int batch, Ours&& ours, Juce&& juce)
{
    tolvin::bench::compareInBatches (state, batch, "DataTree", ours, "ValueTree", juce);
}

template <typename Tree>
Tree makeChain (Tree root, int depth)
{
    auto node = root;
    for (int i = 0; i < depth; ++i)
    {
        Tree child (nodeType);
        append (node, child);
        node = child;
    }
    return node;
}

/** setProperty on a leaf at a depth, with that many listeners on the root. */
void compareSetProperty (benchmark::State& state, int depth, size_t numListeners)
{
    tolvin::DataTree ourRoot (nodeType);
    auto ourLeaf = makeChain (ourRoot, depth);
    std::vector<NullDataTreeListener> ourListeners (numListeners);
    for (auto& l : ourListeners)
        ourRoot.addListener (&l);

    juce::ValueTree juceRoot (nodeType);
    auto juceLeaf = makeChain (juceRoot, depth);
    std::vector<NullValueTreeListener> juceListeners (numListeners);
    for (auto& l : juceListeners)
        juceRoot.addListener (&l);

    int ourValue = 0, juceValue = 0;
    compare (
        state, 1000, [&] { ourLeaf.setProperty (valueName, ++ourValue, nullptr); },
        [&] { juceLeaf.setProperty (valueName, ++juceValue, nullptr); });
}

/** setProperty on a leaf at depth 8, with range(0) listeners on the root. */
void SetPropertyDepth8 (benchmark::State& state)
{
    compareSetProperty (state, 8, static_cast<size_t> (state.range (0)));
}

/** setProperty on a leaf at depth range(0), with range(1) listeners on the root. */
void SetPropertyAtDepth (benchmark::State& state)
{
    compareSetProperty (state, static_cast<int> (state.range (0)), static_cast<size_t> (state.range (1)));
}

template <typename Tree>
struct AddRemoveChildren
{
    static constexpr int numChildren = 1000;
    Tree root { nodeType };
    std::vector<Tree> children;

    AddRemoveChildren()
    {
        for (int i = 0; i < numChildren; ++i)
            children.emplace_back (nodeType);
    }

    void operator()()
    {
        for (auto& c : children)
            append (root, c);
        while (root.getNumChildren() > 0)
            root.removeChild (root.getNumChildren() - 1, nullptr);
    }
};

/** Appending 1000 children to a root, then removing them from the end. */
void AddRemove1000Children (benchmark::State& state)
{
    compare (state, 1, AddRemoveChildren<tolvin::DataTree>(), AddRemoveChildren<juce::ValueTree>());
}

template <typename Tree>
Tree makeWideTree (int nodes)
{
    Tree root (nodeType);
    int made = 1;
    for (int branch = 0; made < nodes; ++branch)
    {
        Tree child (nodeType);
        child.setProperty (valueName, branch, nullptr);
        for (int leaf = 0; leaf < 99 && made + 1 + leaf < nodes; ++leaf)
        {
            Tree grandchild (nodeType);
            grandchild.setProperty (valueName, leaf, nullptr);
            append (child, grandchild);
        }
        made += 1 + child.getNumChildren();
        append (root, child);
    }
    return root;
}

/** createCopy of a tree of 10,000 nodes. */
void CreateCopy10000 (benchmark::State& state)
{
    const auto ours = makeWideTree<tolvin::DataTree> (10000);
    const auto juce = makeWideTree<juce::ValueTree> (10000);
    compare (
        state, 1, [&] { benchmark::DoNotOptimize (ours.createCopy()); },
        [&] { benchmark::DoNotOptimize (juce.createCopy()); });
}
} // namespace

BENCHMARK (SetPropertyDepth8)->Arg (1)->Arg (20);
BENCHMARK (SetPropertyAtDepth)->ArgNames ({ "depth", "listeners" })->ArgsProduct ({ { 2, 32 }, { 1, 20 } });
BENCHMARK (AddRemove1000Children);
BENCHMARK (CreateCopy10000);
