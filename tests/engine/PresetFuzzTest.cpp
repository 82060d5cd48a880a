// Mutation fuzzing of the three readers of outside data: the host state, preset
// files and the pattern library. Inputs are the real documents with random
// damage; a fixed seed makes every run the same.

#include "engine/PluginProcessor.h"
#include "library/FactoryContent.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <random>

namespace
{
    // 105,000 inputs in all; a Debug build gets through them in well under
    // a minute.
    constexpr int hostStateInputs = 40000;
    constexpr int presetInputs = 40000;
    constexpr int libraryInputs = 25000;

    // Diagnostics go nowhere while fuzzing.
    class SilenceStderr
    {
    public:
        // Swaps cerr's buffer for one that discards everything and keeps the old buffer to restore
        // on destruction. Instances must nest, because each one restores the buffer it replaced.
        SilenceStderr() : previous (std::cerr.rdbuf (&nowhere)) {}
        ~SilenceStderr() { std::cerr.rdbuf (previous); }

    private:
        struct NullBuffer : std::streambuf
        {
            // Returns a non-EOF value for every character, so the stream never enters a failed
            // state.
            int overflow (int c) override { return traits_type::not_eof (c); }
            // Claims that all n bytes were written.
            std::streamsize xsputn (const char*, std::streamsize n) override { return n; }
        } nowhere;
        std::streambuf* previous;
    };

    class Mutator
    {
    public:
        explicit Mutator (std::vector<std::string> seedDocuments) : seeds (std::move (seedDocuments)) {}

        std::string next()
        {
            auto data = seeds[pick (seeds.size())];
            // pick(6) returns 0 to 5, so each input gets between one and six mutations.
            const int mutations = 1 + (int) pick (6);

            for (int i = 0; i < mutations; ++i)
                mutate (data);

            return data;
        }

    private:
        std::vector<std::string> seeds;
        // The fixed seed makes the sequence of inputs repeat exactly, so the input index in a
        // failure message names the same input on every run.
        std::mt19937 random { 20240611u };

        // Uniform over 0 to count - 1. A count of 0 returns 0 without drawing, so an empty seed
        // still yields a valid position.
        size_t pick (size_t count) { return count == 0 ? 0 : std::uniform_int_distribution<size_t> (0, count - 1) (random); }

        char interestingByte()
        {
            static const char bytes[] = { '<', '>', '/', '"', '=', ',', '-', '&', ';', '#', ' ', '0', '9', '.',
                                          'e', 'x', '\0', '\n', '\r', '\x7f', '\xc3', '\xa9', '\xff', '\xe2' };
            // A brace-initialised array has no terminator, so sizeof counts exactly the listed
            // bytes, including the embedded '\0'.
            return bytes[pick (sizeof (bytes))];
        }

        std::string interestingText()
        {
            static const char* const texts[] = { "-99", "4294967296", "-2147483649", "1e999", "nan", "inf", "&amp;", "&#0;",
                                                 "&#x110000;", "<!DOCTYPE x>", "<?xml encoding=\"latin1\"?>", "<a>", "</a>",
                                                 "<PARAM id=\"gravity\" value=\"-1e30\"/>", "<PATTERN name=\"x\" steps=\",,,\"/>",
                                                 "pattern_steps=\"", "note_mask=\"-1\"", "\xc3\x28", "]]>", "<![CDATA[" };
            return texts[pick (std::size (texts))];
        }

        void mutate (std::string& data)
        {
            // at can equal data.size(), meaning the end of the string; cases that replace a byte
            // check at < size first.
            const size_t at = pick (data.size() + 1);

            switch (pick (8))
            {
                // Flips one randomly chosen bit of the byte.
                case 0: if (at < data.size()) data[at] = (char) (data[at] ^ (char) (1 << pick (8))); break;
                case 1: if (at < data.size()) data[at] = interestingByte(); break;
                case 2: data.insert (at, 1, interestingByte()); break;
                // erase clamps the count to the rest of the string, so erasing near the end
                // removes fewer bytes.
                case 3: data.erase (at, 1 + pick (16)); break;
                case 4: data.insert (at, interestingText()); break;
                case 5:
                {
                    // A piece of this or another document spliced in.
                    const auto& other = seeds[pick (seeds.size())];
                    // Picks a start point anywhere in the chosen document; substr shortens the
                    // piece if it would run past the end.
                    const size_t from = pick (other.size());
                    data.insert (at, other.substr (from, 1 + pick (64)));
                    break;
                }
                // Truncates the document at `at`, which can leave it empty.
                case 6: data.resize (at); break;
                default:
                {
                    if (at < data.size())
                    {
                        const size_t length = 1 + pick (32);
                        // Duplicates up to 32 bytes in place. substr makes a copy first, so
                        // inserting it into the same string is well defined.
                        data.insert (at, data.substr (at, length));
                    }
                    break;
                }
            }
        }
    };

    std::vector<std::string> factoryPresetTexts()
    {
        std::vector<std::string> texts;
        for (const auto& preset : FactoryContent::presets())
            texts.emplace_back (preset.data, preset.size);
        return texts;
    }

    // Every parameter holds a finite value within its range.
    ::testing::AssertionResult parametersAreSane (CaromelAudioProcessor& processor)
    {
        for (auto* id : ParameterIDs::all)
        {
            // The range's start and end are in real units, the same units as the raw value read
            // next.
            const auto& range = processor.parameters.getParameter (id)->getNormalisableRange();
            const float value = processor.parameters.getRawParameterValue (id)->load();

            if (! std::isfinite (value) || value < range.start || value > range.end)
                return ::testing::AssertionFailure() << id << " = " << value;
        }
        return ::testing::AssertionSuccess();
    }

    // Snapshot of the processor state that lies outside the parameter tree. It is compared as a
    // whole, to show that a reader left that state unchanged.
    struct OtherState
    {
        juce::String patternName;
        std::vector<int> steps;
        int noteMask;
        juce::Colour colour;
        juce::String presetName;
        bool custom;

        explicit OtherState (const CaromelAudioProcessor& p)
            : patternName (p.getCurrentPatternName()), steps (p.getCurrentPatternSteps()), noteMask (p.noteMask.load()),
              colour (p.uiColour), presetName (p.currentPresetName), custom (p.noteSetCustom) {}

        bool operator== (const OtherState& o) const
        {
            return patternName == o.patternName && steps == o.steps && noteMask == o.noteMask
                && colour == o.colour && presetName == o.presetName && custom == o.custom;
        }
    };

    std::vector<float> allValues (CaromelAudioProcessor& processor)
    {
        std::vector<float> values;
        for (auto* id : ParameterIDs::all)
            values.push_back (processor.parameters.getRawParameterValue (id)->load());
        return values;
    }

    class ReaderFuzz : public ::testing::Test
    {
    protected:
        rebondo::test::ScopedFreshHome home;
        std::unique_ptr<CaromelAudioProcessor> processor;

        void SetUp() override
        {
            const SilenceStderr quiet;
            processor = std::make_unique<CaromelAudioProcessor>();
        }
    };
}

TEST_F (ReaderFuzz, HostStateOnlyEverChangesParametersWithinTheirRanges)
{
    juce::MemoryBlock ownState;
    processor->getStateInformation (ownState);

    auto seeds = factoryPresetTexts();
    seeds.emplace_back (static_cast<const char*> (ownState.getData()), ownState.getSize());
    // Preset files are XML text, but setStateInformation takes the binary form, so each seed is
    // parsed and converted with copyXmlToBinary. A seed that already begins with VC2! is left as
    // it is.
    for (auto& text : seeds)
        if (text.rfind ("VC2!", 0) != 0)
        {
            juce::MemoryBlock blob;
            juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size())), blob);
            text.assign (static_cast<const char*> (blob.getData()), blob.getSize());
        }

    Mutator mutator (seeds);
    // Taken only once: host state may change parameters only, so everything else must still equal
    // this snapshot after every input.
    const OtherState before (*processor);
    const SilenceStderr quiet;
    int applied = 0;

    for (int i = 0; i < hostStateInputs; ++i)
    {
        const auto input = mutator.next();
        const auto valuesBefore = allValues (*processor);
        processor->setStateInformation (input.data(), (int) input.size());

        // Counts the inputs that changed at least one parameter value.
        if (allValues (*processor) != valuesBefore)
            ++applied;

        ASSERT_TRUE (parametersAreSane (*processor)) << "input " << i;
        ASSERT_TRUE (OtherState (*processor) == before) << "input " << i;
    }

    // The damage must leave enough inputs readable to reach the parameters.
    // The reader refuses more broken XML than JUCE's parser did (about 4% of
    // these inputs still get through), so the bar sits below that.
    EXPECT_GT (applied, hostStateInputs / 30);
}

TEST_F (ReaderFuzz, PresetLoadingEitherChangesNothingOrLoadsSaneValues)
{
    const auto folder = CaromelAudioProcessor::getPresetFolder();
    const auto filesBefore = folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");

    Mutator mutator (factoryPresetTexts());
    const SilenceStderr quiet;
    int loaded = 0;

    for (int i = 0; i < presetInputs; ++i)
    {
        const auto input = mutator.next();

        // Reset on each round, so a refused load can be told apart from a successful load that
        // happened to keep the old name.
        processor->currentPresetName = "Before";
        const OtherState stateBefore (*processor);
        const auto valuesBefore = allValues (*processor);

        // Loads from memory under the file name Fuzz.xml, so a successful load sets the preset
        // name to Fuzz.
        const auto result = processor->loadPresetDocument ("Fuzz.xml", input.data(), input.size(), "fuzz");

        ASSERT_TRUE (parametersAreSane (*processor)) << "input " << i;

        if (result.loaded)
        {
            ++loaded;
            ASSERT_EQ (processor->currentPresetName, "Fuzz");
            ASSERT_GE (processor->noteMask.load(), 1);
            ASSERT_LE (processor->noteMask.load(), 4095);
            ASSERT_FALSE (processor->getCurrentPatternSteps().empty());
            ASSERT_FALSE (processor->panicMode.load());
        }
        else
        {
            // A refused input must leave everything exactly as before, parameters included.
            ASSERT_TRUE (OtherState (*processor) == stateBefore) << "input " << i;
            ASSERT_EQ (allValues (*processor), valuesBefore) << "input " << i;
        }
    }

    // At least one input in twenty, more than 2000 in all, must load successfully.
    EXPECT_GT (loaded, presetInputs / 20);
    // Loading never writes.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), filesBefore);
}

TEST_F (ReaderFuzz, LibraryReadingKeepsOnlyValidEntries)
{
    // Only the factory pattern list seeds this test, and parsePatternList is called directly,
    // without involving the processor.
    const auto list = FactoryContent::patternList();
    std::vector<std::string> seeds { std::string (list.data, list.size) };
    Mutator mutator (seeds);
    size_t entries = 0;

    for (int i = 0; i < libraryInputs; ++i)
    {
        const auto input = mutator.next();
        const auto patterns = PatternManager::parsePatternList (input.data(), input.size());
        entries += patterns.size();

        for (const auto& pattern : patterns)
        {
            // Every kept entry has a non-empty name with no leading or trailing spaces, and
            // between 1 and maxSteps steps.
            ASSERT_TRUE (pattern.name.isNotEmpty() && pattern.name == pattern.name.trim()) << "input " << i;
            ASSERT_GE (pattern.steps.size(), 1u);
            ASSERT_LE (pattern.steps.size(), (size_t) PatternManager::maxSteps);

            for (auto step : pattern.steps)
                ASSERT_TRUE (step == PatternManager::rest || (step >= PatternManager::minStep && step <= PatternManager::maxStep))
                    << "input " << i << " step " << step;
        }
    }

    // Requires more kept entries than inputs overall, so on average each damaged list still yields
    // more than one valid entry.
    EXPECT_GT (entries, (size_t) libraryInputs);
}
