# JUCE's module targets compile their sources into every target that links
# them. They are linked here once, privately, into one static library; its
# users get the include paths and definitions, never the sources again.
add_library(tolvin_juce STATIC)

# Debian's juce_audio_formats decodes FLAC and Ogg Vorbis through the system's
# libraries, which its module does not name.
pkg_check_modules(JUCE_AUDIO_FORMATS_LINUX_DEPS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

target_link_libraries(tolvin_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_cryptography
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_formats
    juce::juce_audio_processors
    # The audio devices that a driver plays on; over ALSA, named by the module.
    juce::juce_audio_devices
    juce::juce_dsp
  PUBLIC
    juce::juce_recommended_config_flags
    # juce_graphics reads images through the system's libpng and libjpeg.
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PkgConfig::JUCE_AUDIO_FORMATS_LINUX_DEPS
    Threads::Threads)

target_compile_definitions(tolvin_juce
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

target_include_directories(tolvin_juce
  INTERFACE $<TARGET_PROPERTY:tolvin_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(tolvin_juce
  INTERFACE $<TARGET_PROPERTY:tolvin_juce,COMPILE_DEFINITIONS>)

set_target_properties(tolvin_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
