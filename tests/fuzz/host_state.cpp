// setStateInformation on one live processor with arbitrary blobs. Half the
// inputs get the blob header put in front, so that the mutations spend
// their time on the text. Afterwards the processor's own state must still
// round-trip.

#include "FuzzSupport.h"
#include "engine/PluginProcessor.h"

#include <memory>
#include <vector>

namespace
{
    std::vector<float> allValues (CaromelAudioProcessor& processor)
    {
        std::vector<float> values;
        for (auto* id : ParameterIDs::all)
            values.push_back (processor.parameters.getRawParameterValue (id)->load());
        return values;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    rebondo::fuzz::prepareProcess();
    static auto* processor = new CaromelAudioProcessor();

    juce::MemoryBlock blob;
    if (size > 0 && (data[0] & 1) != 0)
    {
        blob.append ("VC2!", 4);
        const auto length = juce::ByteOrder::swapIfBigEndian ((uint32_t) (size - 1));
        blob.append (&length, 4);
        blob.append (data + 1, size - 1);
    }
    else
    {
        blob.append (data, size);
    }

    processor->setStateInformation (blob.getData(), (int) blob.getSize());

    for (auto* id : ParameterIDs::all)
    {
        auto* parameter = processor->parameters.getParameter (id);
        const auto value = processor->parameters.getRawParameterValue (id)->load();
        const auto& range = parameter->getNormalisableRange();
        rebondo::fuzz::check (value >= range.start && value <= range.end, juce::String ("out of range: ") + id);
    }

    juce::MemoryBlock own;
    processor->getStateInformation (own);
    const auto before = allValues (*processor);
    processor->setStateInformation (own.getData(), (int) own.getSize());
    rebondo::fuzz::check (allValues (*processor) == before, "the processor's own state does not round-trip");
    return 0;
}
