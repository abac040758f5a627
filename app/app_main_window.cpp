/*
 * Builds the project first and then the component that shows its GUI, and takes the window's size
 * from that component. Teardown runs the other way round, content before project.
 */
#include "app/app_main_window.h"

#include "app/app_component.h"
#include "nodes/factory/audio_node_factory.h"

namespace tolvin
{
namespace
{
    juce::Colour defaultBackground()
    {
        return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    }
} // namespace

AppMainWindow::AppMainWindow (const ProjectConfig& config, Worker& worker, ResourceContainerList containers,
                              LuaRuntime::Addons addons)
    : DocumentWindow (config.info.name, defaultBackground(),
                      DocumentWindow::minimiseButton | DocumentWindow::closeButton, true),
      parameterGroup ({}, {}, {}), project (
                                       config, worker, std::move (containers),
                                       [this] (juce::AudioProcessorParameterGroup&& group)
                                       {
                                           // The group moves into a member declared before
                                           // project, so it exists when the project is constructed
                                           // and outlives it. The returned pointer stays valid for
                                           // as long as the window does.
                                           parameterGroup = std::move (group);
                                           return &parameterGroup;
                                       },
                                       // The program opens no audio device: every declared bus stays unconnected.
                                       [] (AudioIOConfig) { return AudioBusLayout {}; }, std::move (addons),
                                       &AudioNodeFactory::create, AudioNodeFactory::makeResourceBuilders())
{
    auto content = std::make_unique<BasicAppComponent> (config.info.name, project);
    setUsingNativeTitleBar (true);
    // The window takes ownership, and true makes it resize to the content, so the centring below
    // uses the fitted size.
    setContentOwned (content.release(), true);
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

// Left to the base class, the content would be deleted only after the project member was already
// destroyed.
AppMainWindow::~AppMainWindow()
{
    // The GUI calls into the project's runtime, so it goes first.
    clearContentComponent();
}

void AppMainWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}
} // namespace tolvin
