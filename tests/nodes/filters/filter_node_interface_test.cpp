#include "tests/nodes/filters/filter_node_rig.h"
#include "tests/support/case_name.h"
#include "tests/support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

/** A number parameter as its tree child holds it once the node made it. */
struct NumberRange
{
    const char* name;
    double minimum;
    double maximum;
    double defaultValue;
};

/** What scripts see of a node type: its ports in the node's order (inputs
    first, the last registered foremost, so "bypass" leads), its number
    parameters and its choices with their defaults. */
struct InterfaceCase
{
    const char* typeName;
    std::vector<const char*> ports;
    std::vector<NumberRange> numbers;
    std::vector<std::pair<const char*, const char*>> choices;
};

const NumberRange bypass { "bypass", 0.0, 1.0, 0.0 };
const NumberRange svfFrequency { "frequency", 5.0, 22000.0, 1000.0 };
const NumberRange resonantFrequency { "frequency", 5.0, 22000.0, 20000.0 };
const NumberRange equalizerQ { "Q", 0.01, 40.0, 1.0 };

const InterfaceCase interfaceCases[] {
    { "SVF::ResonantLowPassFilter",
      { "bypass", "Q", "frequency", "audioIn", "audioOut" },
      { resonantFrequency, { "Q", 0.1, 20.0, 0.7 }, bypass },
      {} },
    { "SVF::ResonantHighPassFilter",
      { "bypass", "Q", "frequency", "audioIn", "audioOut" },
      { resonantFrequency, { "Q", 0.1, 20.0, 0.7 }, bypass },
      {} },
    { "SVF::MultiModeFilter",
      { "bypass", "resonance", "frequency", "audioIn", "audioOut" },
      { resonantFrequency, { "resonance", 0.0, 1.0, 0.0 }, bypass },
      { { "mode", "lpf" } } },
    { "SVF::PeakingEqualizer",
      { "bypass", "Q", "gain", "frequency", "audioIn", "audioOut" },
      { svfFrequency, { "gain", -80.0, 80.0, 0.0 }, equalizerQ, bypass },
      {} },
    { "SVF::ShelvingFilter",
      { "bypass", "Q", "aboveCutoffGain", "belowCutoffGain", "frequency", "audioIn", "audioOut" },
      { svfFrequency,
        { "belowCutoffGain", -80.0, 80.0, 0.0 },
        { "aboveCutoffGain", -80.0, 80.0, 0.0 },
        equalizerQ,
        bypass },
      {} },
    { "ButterworthFilter",
      { "bypass", "audioIn", "audioOut" },
      { svfFrequency, { "numStages", 1.0, 10.0, 1.0 }, bypass },
      { { "mode", "lpf" } } },
    { "DCBlocker", { "bypass", "audioIn", "audioOut" }, { { "frequency", 1.0, 100.0, 20.0 }, bypass }, {} },
};

class FilterNodeInterface : public ::testing::TestWithParam<InterfaceCase>
{
};

// Made from a tree holding only "nodeType", the node adds every parameter
// with its range and default, and nothing is logged: a range the checks in
// single precision would find below itself would log an error at every
// creation.
TEST_P (FilterNodeInterface, PortsAndParametersFromABareTree)
{
    const auto& c = GetParam();
    const test::LuaLogCapture log;
    test::FilterNodeRig rig (c.typeName, ChannelLayout::mono, 48000.0);
    EXPECT_THAT (log.texts(), IsEmpty());

    std::vector<std::string> ports;
    for (const auto* port : rig.node->getPorts())
        ports.push_back (port->getName().toString().toStdString());
    EXPECT_THAT (ports, ElementsAreArray (c.ports));

    for (const auto& number : c.numbers)
    {
        const auto child = rig.tree.getChildWithProperty (ids::objectName, number.name);
        ASSERT_TRUE (child.isValid()) << number.name;
        EXPECT_NEAR (static_cast<double> (child.getProperty (ids::min)), number.minimum, 1e-6) << number.name;
        EXPECT_EQ (static_cast<double> (child.getProperty (ids::max)), number.maximum) << number.name;
        EXPECT_EQ (static_cast<double> (child.getProperty (ids::defaultValue)), number.defaultValue) << number.name;
    }
    for (const auto& [name, defaultChoice] : c.choices)
        EXPECT_EQ (rig.tree.getChildWithProperty (ids::objectName, name).getProperty (ids::value).toString(),
                   defaultChoice)
            << name;
}

INSTANTIATE_TEST_SUITE_P (Types, FilterNodeInterface, ::testing::ValuesIn (interfaceCases),
                          [] (const auto& info) { return test::caseName (info.param.typeName); });
} // namespace
