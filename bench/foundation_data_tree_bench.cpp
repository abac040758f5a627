// DataTree against juce::ValueTree on the same work. Each case runs once per
// tree kind; compare the pairs (ours / JUCE's) in the output.
#include "foundation/data_tree.h"

#include <benchmark/benchmark.h>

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

template <typename Tree>
Tree makeChain (Tree root, int depth)
{
    auto node = root;
    for (int i = 0; i < depth; ++i)
    {
        Tree child (nodeType);
        if constexpr (std::is_same_v<Tree, juce::ValueTree>)
            node.appendChild (child, nullptr);
        else
            node.addChild (child, -1, nullptr);
        node = child;
    }
    return node;
}

void DataTree_SetPropertyDepth8 (benchmark::State& state)
{
    tolvin::DataTree root (nodeType);
    auto leaf = makeChain (root, 8);
    std::vector<NullDataTreeListener> listeners (static_cast<size_t> (state.range (0)));
    for (auto& l : listeners)
        root.addListener (&l);

    int i = 0;
    for (auto _ : state)
        leaf.setProperty (valueName, ++i, nullptr);
}

void ValueTree_SetPropertyDepth8 (benchmark::State& state)
{
    juce::ValueTree root (nodeType);
    auto leaf = makeChain (root, 8);
    std::vector<NullValueTreeListener> listeners (static_cast<size_t> (state.range (0)));
    for (auto& l : listeners)
        root.addListener (&l);

    int i = 0;
    for (auto _ : state)
        leaf.setProperty (valueName, ++i, nullptr);
}

void DataTree_AddRemove1000Children (benchmark::State& state)
{
    tolvin::DataTree root (nodeType);
    std::vector<tolvin::DataTree> children (1000, tolvin::DataTree());
    for (auto& c : children)
        c = tolvin::DataTree (nodeType);

    for (auto _ : state)
    {
        for (auto& c : children)
            root.addChild (c, -1, nullptr);
        while (root.getNumChildren() > 0)
            root.removeChild (root.getNumChildren() - 1, nullptr);
    }
}

void ValueTree_AddRemove1000Children (benchmark::State& state)
{
    juce::ValueTree root (nodeType);
    std::vector<juce::ValueTree> children (1000);
    for (auto& c : children)
        c = juce::ValueTree (nodeType);

    for (auto _ : state)
    {
        for (auto& c : children)
            root.appendChild (c, nullptr);
        while (root.getNumChildren() > 0)
            root.removeChild (root.getNumChildren() - 1, nullptr);
    }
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
            if constexpr (std::is_same_v<Tree, juce::ValueTree>)
                child.appendChild (grandchild, nullptr);
            else
                child.addChild (grandchild, -1, nullptr);
        }
        made += 1 + child.getNumChildren();
        if constexpr (std::is_same_v<Tree, juce::ValueTree>)
            root.appendChild (child, nullptr);
        else
            root.addChild (child, -1, nullptr);
    }
    return root;
}

void DataTree_CreateCopy10000 (benchmark::State& state)
{
    const auto tree = makeWideTree<tolvin::DataTree> (10000);
    for (auto _ : state)
        benchmark::DoNotOptimize (tree.createCopy());
}

void ValueTree_CreateCopy10000 (benchmark::State& state)
{
    const auto tree = makeWideTree<juce::ValueTree> (10000);
    for (auto _ : state)
        benchmark::DoNotOptimize (tree.createCopy());
}
} // namespace

BENCHMARK (DataTree_SetPropertyDepth8)->Arg (1)->Arg (20);
BENCHMARK (ValueTree_SetPropertyDepth8)->Arg (1)->Arg (20);
BENCHMARK (DataTree_AddRemove1000Children);
BENCHMARK (ValueTree_AddRemove1000Children);
BENCHMARK (DataTree_CreateCopy10000);
BENCHMARK (ValueTree_CreateCopy10000);
