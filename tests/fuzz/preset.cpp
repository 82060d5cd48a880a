// The preset loader on arbitrary text, on one live processor: whatever it
// takes must leave every parameter inside its range and a usable note set.

#include "FuzzSupport.h"
#include "engine/PluginProcessor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    rebondo::fuzz::prepareProcess();
    static auto* processor = new CaromelAudioProcessor();

    processor->loadPresetDocument ("Fuzz", data, size, "fuzz input");

    for (auto* id : ParameterIDs::all)
    {
        auto* parameter = processor->parameters.getParameter (id);
        const auto value = processor->parameters.getRawParameterValue (id)->load();
        const auto& range = parameter->getNormalisableRange();
        rebondo::fuzz::check (value >= range.start && value <= range.end, juce::String ("out of range: ") + id);
    }

    const int mask = processor->noteMask.load();
    rebondo::fuzz::check (mask >= 1 && mask <= 0xfff, "note mask " + juce::String (mask));

    return 0;
}
