#include "tests/app/no_gui_overlay_picture.h"
#include "tests/support/image_comparison.h"

#include <iostream>

// Takes the overlay's reference picture again, after a deliberate change of its
// look: tolvin-overlay-reference FILE.png
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tolvin-overlay-reference FILE.png\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File target { juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]) };
    if (! tolvin::test::writePng (tolvin::test::drawNoGuiOverlay(), target))
    {
        std::cerr << "cannot write " << target.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
