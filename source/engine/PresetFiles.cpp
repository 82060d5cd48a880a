// The processor's preset files, factory content and host state.

#include "PluginProcessor.h"

#include "Diagnostics.h"
#include "EditorScale.h"
#include "library/FactoryContent.h"
#include "library/XmlFiles.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace
{
    // A decimal number at the start of the text, as C reads it but whatever
    // the locale, saturating to infinity instead of overflowing (JUCE's own
    // reader overflows an int on long digit strings). No number gives 0.
    double parseDecimal (const juce::String& text)
    {
        // C's reader skips leading blanks and takes a leading '+', but std::from_chars accepts
        // neither, so both are stripped first: " +2.5x" becomes "2.5x" and reads as 2.5.
        const auto utf8 = text.trimStart().toStdString();
        const char* first = utf8.c_str();
        const char* last = first + utf8.size();
        if (first != last && *first == '+')
            ++first;

        double value = 0.0;
        // from_chars stops at the first character that is not part of the number, so "3abc" gives
        // 3. It also accepts "inf" and "nan", so the result can be NaN, which
        // applyPresetXmlParameters skips.
        const auto error = std::from_chars (first, last, value).ec;
        // On out_of_range, from_chars leaves value untouched, so the result is chosen here by
        // looking at the text.
        if (error == std::errc::result_out_of_range)
        {
            const std::string_view rest (first, (size_t) (last - first));
            // A negative exponent means the number was too small rather than too large, as in
            // "1e-999", so it reads as zero.
            if (rest.find ("e-") != std::string_view::npos || rest.find ("E-") != std::string_view::npos)
                return 0.0;
            // Too large keeps its sign: "1e999" gives +infinity and "-1e999" gives -infinity.
            return *first == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        }
        // Any other error, such as empty text or "abc" with no digits, reads as 0.
        return error == std::errc() ? value : 0.0;
    }
}


namespace
{
    // Written to a preset in this order; root_key, scale and panic never are.
    const char* const presetParameterIDs[] = {
        ParameterIDs::bounce, ParameterIDs::decay, ParameterIDs::velocity, ParameterIDs::gravity,
        ParameterIDs::time, ParameterIDs::arpType, ParameterIDs::dynamic, ParameterIDs::collision,
        ParameterIDs::maxBounces, ParameterIDs::mod, ParameterIDs::mono, ParameterIDs::decayAfterRelease,
        ParameterIDs::bottomWidth, ParameterIDs::topWidth, ParameterIDs::launchPos
    };

    // Looked up in the library by chooseStartingPattern; if the library has no entry of this name,
    // fixed steps are used under the same name.
    const juce::String startingPatternName { "Major Triad Oct" };

    bool hasXmlExtension (const juce::String& name)
    {
        // The comparison ignores case, so "Bass.XML" counts as already having the extension.
        return name.endsWithIgnoreCase (".xml");
    }

    juce::String presetFileName (const juce::String& presetName)
    {
        // "Warm" becomes "Warm.xml"; "Warm.xml" and "Warm.XML" are left as they are.
        return hasXmlExtension (presetName) ? presetName : presetName + ".xml";
    }

    // Creates the folder when it is not a directory yet; reports a failure.
    juce::Result ensureFolder (const juce::File& folder)
    {
        // An existing directory succeeds without any attempt to create it.
        if (folder.isDirectory())
            return juce::Result::ok();

        auto created = folder.createDirectory();
        // Existence is checked again after a reported success, and only a real directory counts.
        if (created.wasOk() && folder.isDirectory())
            return juce::Result::ok();

        writeDiagnosticLine ("Failed to create preset folder: " + folder.getFullPathName());

        // A plain file at the folder's path gets its own message; otherwise createDirectory's
        // error text is appended when it has one.
        if (folder.existsAsFile())
            return juce::Result::fail ("The preset folder could not be created: a file of that name is in the way.");
        return juce::Result::fail ("The preset folder could not be created"
                                   + (created.failed() && created.getErrorMessage().isNotEmpty() ? " (" + created.getErrorMessage() + ")." : juce::String (".")));
    }

    bool isControlCharacter (juce::juce_wchar c)
    {
        // Rejects the C0 controls, DEL and the C1 range 0x80 to 0x9f.
        return c < 0x20 || (c >= 0x7f && c <= 0x9f);
    }

    // The parameter element of a preset document.
    const juce::XmlElement& parameterElementOf (const juce::XmlElement& root)
    {
        // savePresetToFile writes PARAMETERS as the root; a document that wraps it is searched one
        // level down; failing both, the root itself is read.
        if (root.getTagName().equalsIgnoreCase ("PARAMETERS"))
            return root;

        for (auto* child : root.getChildIterator())
            if (child->getTagName().equalsIgnoreCase ("PARAMETERS"))
                return *child;

        // A document with no PARAMETERS element at all is still read, from its root's attributes
        // and children.
        return root;
    }

    const PatternDefinition* findExactName (const std::vector<PatternDefinition>& library, const juce::String& name)
    {
        // The name match is exact and case-sensitive. The returned pointer points into the library
        // vector and is only valid while that vector is unchanged.
        for (const auto& pattern : library)
            if (pattern.name == name)
                return &pattern;
        return nullptr;
    }

    const PatternDefinition* findSameSteps (const std::vector<PatternDefinition>& library, const std::vector<int>& steps)
    {
        // Steps match only if they are equal in length, order and value, so {0,4,7} does not match
        // {0,7,4}.
        for (const auto& pattern : library)
            if (pattern.steps == steps)
                return &pattern;
        return nullptr;
    }
}

//==============================================================================
juce::File CaromelAudioProcessor::getPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Audio")
        .getChildFile ("Presets")
        .getChildFile ("Orvanta")
        .getChildFile ("Rebondo");
}

bool CaromelAudioProcessor::isValidPresetName (const juce::String& presetName)
{
    // Trimming applies only to the empty and dot-name test; the later checks run on the untrimmed
    // name, so " Pad " is valid and keeps its spaces.
    const auto trimmed = presetName.trim();

    if (trimmed.isEmpty() || trimmed == "." || trimmed == "..")
        return false;

    if (presetName.containsAnyOf ("/\\"))
        return false;

    // Walks every code point of the name; one control character anywhere rejects it.
    for (auto p = presetName.getCharPointer(); ! p.isEmpty(); ++p)
        if (isControlCharacter (*p))
            return false;

    return true;
}

juce::File CaromelAudioProcessor::getPresetFile (const juce::String& presetName)
{
    if (! isValidPresetName (presetName))
        return {};

    // Built from the full path rather than through getChildFile, which reads
    // a leading "~" as someone's home folder.
    const auto folder = getPresetFolder();
    // The final parent check returns juce::File() whenever the joined path does not sit directly
    // in the preset folder.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + presetFileName (presetName));

    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::String CaromelAudioProcessor::presetNameWithoutExtension (const juce::String& name)
{
    // Drops exactly the four characters of the extension: "Warm.XML" gives "Warm".
    return hasXmlExtension (name) ? name.dropLastCharacters (4) : name;
}

//==============================================================================
void CaromelAudioProcessor::setXmlParameterValue (juce::XmlElement& presetXml, const juce::String& parameterId, float value)
{
    for (auto* child : presetXml.getChildIterator())
    {
        // The tag is matched ignoring case, but the id is matched exactly. Only the first match is
        // updated, and the value is written as a double attribute.
        if (child->getTagName().equalsIgnoreCase ("PARAM") && child->getStringAttribute ("id") == parameterId)
        {
            child->setAttribute ("value", (double) value);
            return;
        }
    }

    // A new PARAM is appended only when none matched, so repeated calls with the same id never add
    // a second element.
    auto* child = presetXml.createNewChildElement ("PARAM");
    child->setAttribute ("id", parameterId);
    child->setAttribute ("value", (double) value);
}

// For example, "0, 4,,7 ," gives the pieces "0", "4", "", "7" and "", which yield {0, 4, 7}. Empty
// text gives an empty list.
std::vector<int> CaromelAudioProcessor::patternStringToVector (const juce::String& stepsText)
{
    std::vector<int> steps;

    int start = 0;
    for (;;)
    {
        const int comma = stepsText.indexOfChar (start, ',');
        const auto piece = stepsText.substring (start, comma < 0 ? stepsText.length() : comma).trim();

        if (piece.isNotEmpty())
            steps.push_back (PatternManager::parseLeadingInt (piece));

        if (comma < 0)
            return steps;

        // The search restarts just past the comma; the loop ends once no comma remains after
        // start.
        start = comma + 1;
    }
}

bool CaromelAudioProcessor::savePresetToFile (const juce::String& presetName, juce::Colour colourToStore,
                                              PresetSaveFailure* failure)
{
    // Each failure path returns through this lambda, so *failure is only filled when a failure
    // occurs and the caller asked for it.
    auto fail = [failure] (const juce::File& file, const juce::String& reason)
    {
        if (failure != nullptr)
            *failure = { file, reason };
        return false;
    };

    if (! isValidPresetName (presetName))
    {
        writeDiagnosticLine ("Invalid preset name: " + presetName);
        // No file can be named for an invalid name, so the failure points at the folder.
        return fail (getPresetFolder(), "\"" + presetName + "\" cannot be used as a preset name.");
    }

    // The root tag is the one parameterElementOf looks for when loading.
    juce::XmlElement preset ("PARAMETERS");
    {
        // The lock ensures the stored name and steps come from the same setCurrentPattern call.
        const std::lock_guard<std::mutex> lock (patternLock);
        preset.setAttribute ("pattern_name", currentPatternName);
        preset.setAttribute ("pattern_steps", PatternManager::stepsToText (currentPatternSteps));
    }
    preset.setAttribute ("ui_colour", colourToStore.toString());
    preset.setAttribute ("note_mask", noteMask.load());
    preset.setAttribute ("root", noteSetRoot);
    preset.setAttribute ("scale", noteSetScale);
    timing.writeAttributes (preset);

    // The raw values are in real units, the form that applyPresetXmlParameters expects. An id that
    // the tree does not know is skipped rather than written.
    for (auto* id : presetParameterIDs)
        if (auto* value = parameters.getRawParameterValue (id))
            setXmlParameterValue (preset, id, value->load());

    const auto folder = getPresetFolder();
    // The folder must exist before the write; the name has already been validated, so target below
    // is a real file.
    if (const auto created = ensureFolder (folder); created.failed())
        return fail (folder, created.getErrorMessage());

    const auto target = getPresetFile (presetName);
    if (const auto written = XmlFiles::write (preset, target); written.failed())
    {
        writeDiagnosticLine ("Failed to write preset file to disk: " + target.getFullPathName());
        return fail (target, written.getErrorMessage());
    }

    return true;
}

void CaromelAudioProcessor::applyPresetXmlParameters (const juce::XmlElement& presetXml)
{
    // Children that are not PARAM, or that lack an id or a value attribute, are skipped silently;
    // an unknown id is logged and skipped.
    for (auto* child : presetXml.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("PARAM"))
            continue;

        const auto id = child->getStringAttribute ("id");
        if (id.isEmpty() || ! child->hasAttribute ("value"))
            continue;

        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
        {
            writeDiagnosticLine ("Preset parameter not found: " + id);
            continue;
        }

        const double read = parseDecimal (child->getStringAttribute ("value"));
        if (std::isnan (read))
            continue;

        // Infinities are clamped to the float limits so the cast stays finite: "1e999" becomes
        // FLT_MAX and then, below, the range's end.
        constexpr double floatLimit = (double) std::numeric_limits<float>::max();
        const auto value = (float) juce::jlimit (-floatLimit, floatLimit, read);

        const auto& range = parameter->getNormalisableRange();
        // Out-of-range values are clamped before normalising. With a range of 0 to 10, a stored 12
        // becomes 10 and then 1.0.
        const float normalised = parameter->convertTo0to1 (juce::jlimit (range.start, range.end, value));

        // Wrapping the change in a gesture lets the host record it like a user edit.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();

        writeDiagnosticLine ("Loaded param: " + id + " = " + juce::String (value));
    }
}

//==============================================================================
CaromelAudioProcessor::PresetLoadResult CaromelAudioProcessor::loadPresetByName (const juce::String& presetName)
{
    PresetLoadResult result;

    const auto file = getPresetFile (presetName);
    // An invalid name gives juce::File(), and the log then shows the path the name would have had.
    if (file == juce::File() || ! file.existsAsFile())
    {
        const auto shownPath = file == juce::File()
            ? getPresetFolder().getFullPathName() + juce::File::getSeparatorString() + presetFileName (presetName)
            : file.getFullPathName();
        writeDiagnosticLine ("Preset file not found: " + shownPath);
        return result;
    }

    juce::MemoryBlock bytes;
    // The size is checked before reading, so an oversized file is never loaded into memory; it is
    // reported like a parse failure.
    if (file.getSize() > (juce::int64) XmlFiles::maxDocumentBytes || ! file.loadFileAsData (bytes))
    {
        writeDiagnosticLine ("Could not parse preset XML: " + file.getFullPathName());
        return result;
    }

    return loadPresetDocument (presetName, bytes.getData(), bytes.getSize(), file.getFullPathName());
}

CaromelAudioProcessor::PresetLoadResult CaromelAudioProcessor::loadPresetDocument (const juce::String& presetName,
                                                                                   const void* data, size_t numBytes,
                                                                                   const juce::String& sourcePath)
{
    PresetLoadResult result;

    const auto document = XmlFiles::parseText (data, numBytes);
    if (document == nullptr)
    {
        writeDiagnosticLine ("Could not parse preset XML: " + sourcePath);
        return result;
    }

    const auto& preset = parameterElementOf (*document);

    // An empty or missing colour keeps the current colour.
    const auto colourText = preset.getStringAttribute ("ui_colour");
    if (colourText.isNotEmpty())
        uiColour = juce::Colour::fromString (colourText);

    const bool hasNoteMask = preset.hasAttribute ("note_mask");
    // Only the low twelve bits are kept. The 0xFFF default is never stored, because a missing
    // note_mask skips the mask update below.
    const int readMask = hasNoteMask ? (PatternManager::parseLeadingInt (preset.getStringAttribute ("note_mask")) & 0xFFF) : 0xFFF;

    auto patternText = preset.getStringAttribute ("pattern_steps");
    // Read only when pattern_steps is empty.
    if (patternText.isEmpty())
        patternText = preset.getStringAttribute ("pattern_degrees");
    const auto patternName = preset.getStringAttribute ("pattern_name");

    juce::String resolvedName;
    std::vector<int> resolvedSteps;
    const auto& library = patternManager.getPatterns();

    // Resolution order: an exact library name wins and its library steps replace the file's steps.
    // Otherwise the file's steps are used and take the name of any library entry with the same
    // steps, else the file's name or "Custom". With neither a name match nor steps text,
    // resolvedSteps stays empty.
    if (const auto* named = patternName.isNotEmpty() ? findExactName (library, patternName) : nullptr)
    {
        resolvedName = named->name;
        resolvedSteps = named->steps;
    }
    else if (patternText.isNotEmpty())
    {
        resolvedSteps = patternStringToVector (patternText);

        // An empty step list is never renamed after a library entry.
        if (const auto* same = findSameSteps (library, resolvedSteps); same != nullptr && ! resolvedSteps.empty())
        {
            resolvedName = same->name;
            resolvedSteps = same->steps;
        }
        else
        {
            resolvedName = patternName.isNotEmpty() ? patternName : juce::String ("Custom");
        }
    }

    // Parameters are set before applyEngineSettingsAfterPresetLoad, which reads the raw values
    // written here.
    applyPresetXmlParameters (preset);
    timing.readAttributes (preset);

    if (hasNoteMask)
    {
        const int previous = noteMask.load() & 0xFFF;
        // A mask of 0 or 1 is stored as 1, C alone. noteSetCustom compares the file's mask with
        // the old one, so loading an unchanged mask clears it.
        noteMask = readMask <= 1 ? 1 : readMask;
        noteSetCustom = readMask != previous;
    }
    else
    {
        noteSetCustom = false;
    }

    // An empty resolved pattern leaves the current pattern and its name unchanged, and
    // patternChanged stays false.
    if (! resolvedSteps.empty())
    {
        {
            const std::lock_guard<std::mutex> lock (patternLock);
            currentPatternName = resolvedName;
            currentPatternSteps = resolvedSteps;
        }
        result.patternChanged = true;
        writeDiagnosticLine ("Loaded preset pattern: " + resolvedName + " steps: " + patternText);
    }

    updatePanicMode (false);
    applyEngineSettingsAfterPresetLoad();

    // "Warm.xml" is stored as "Warm".
    currentPresetName = presetNameWithoutExtension (presetName);
    result.loaded = true;
    return result;
}

void CaromelAudioProcessor::applyEngineSettingsAfterPresetLoad()
{
    // Boolean parameters count as on above 0.5.
    if (auto* collision = parameters.getRawParameterValue (ParameterIDs::collision))
        setCollisionEnabled (collision->load() > 0.5f);

    if (auto* mono = parameters.getRawParameterValue (ParameterIDs::mono))
        monoMode = mono->load() > 0.5f;

    const float widestFunnel = PhysicsWorld::maxWidth();

    if (auto* top = parameters.getRawParameterValue (ParameterIDs::topWidth))
    {
        // Both widths are clamped to 0.5 up to the physics world's maximum, and
        // funnelGeometryDirty is set for each.
        topWidth = juce::jlimit (0.5f, widestFunnel, top->load());
        funnelGeometryDirty = true;
    }

    if (auto* bottom = parameters.getRawParameterValue (ParameterIDs::bottomWidth))
    {
        bottomWidth = juce::jlimit (0.5f, widestFunnel, bottom->load());
        funnelGeometryDirty = true;
    }

    if (auto* launch = parameters.getParameter (ParameterIDs::launchPos))
    {
        // Takes the launch position in real units, clamps it to 0 to 1, and writes it back with
        // host notification.
        const float position = juce::jlimit (0.0f, 1.0f, launch->convertFrom0to1 (launch->getValue()));
        launch->setValueNotifyingHost (launch->convertTo0to1 (position));
    }
}

//==============================================================================
void CaromelAudioProcessor::deployFactoryPresets()
{
    const auto folder = getPresetFolder();
    // juce::Result's operator! is true on failure, so nothing is deployed when the folder cannot
    // be made.
    if (! ensureFolder (folder))
        return;

    for (const auto& preset : FactoryContent::presets())
    {
        const auto file = folder.getChildFile (presetFileName (preset.name));

        // Existing files are never overwritten, so a preset already on disk under a factory name
        // stays as it is.
        if (file.exists())
            continue;

        if (! XmlFiles::write (preset.data, preset.size, file))
            writeDiagnosticLine ("Failed to deploy factory preset: " + file.getFullPathName());
    }
}

void CaromelAudioProcessor::seedParametersFromDefaultPreset()
{
    const auto& preset = FactoryContent::defaultPreset();
    const auto xml = XmlFiles::parseText (preset.data, preset.size);

    if (xml == nullptr)
        return;

    // The state is replaced only when the embedded document's root type matches the parameter
    // tree; otherwise the parameters keep their constructed defaults.
    const auto tree = juce::ValueTree::fromXml (*xml);
    if (tree.hasType (parameters.state.getType()))
        parameters.replaceState (tree);
}

void CaromelAudioProcessor::chooseStartingPattern()
{
    // A library entry of the starting name supplies its own steps; without one, the fixed triad
    // steps are used.
    if (const auto* pattern = patternManager.findPatternByName (startingPatternName))
        setCurrentPattern (pattern->name, pattern->steps);
    else
        setCurrentPattern (startingPatternName, { 0, 4, 7, 12 });
}

//==============================================================================
void CaromelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes the parameter values into the tree under its lock.
    auto state = parameters.copyState();

    // A parameter the seeded tree did not name gets its child without a value,
    // and the value only once it changes; a blob without it would not bring
    // that parameter back. Every parameter goes out with its value.
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Only ranged parameters have an id and a real-unit value to write.
        if (ranged == nullptr)
            continue;

        auto child = state.getChildWithProperty ("id", ranged->paramID);
        if (! child.isValid())
        {
            child = juce::ValueTree ("PARAM");
            child.setProperty ("id", ranged->paramID, nullptr);
            state.appendChild (child, nullptr);
        }

        // Values already in the tree are kept; only missing ones are filled, from the parameter's
        // current normalised value converted to real units.
        if (! child.hasProperty ("value"))
            child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
    }

    // If no XML can be made, destData is left untouched.
    if (auto xml = state.createXml())
    {
        // The editor scale and the timing settings travel as root attributes; setStateInformation
        // reads them back from there.
        xml->setAttribute (EditorScale::stateAttribute, EditorScale::toText (editorScale.load()));
        timing.writeAttributes (*xml);
        copyXmlToBinary (*xml, destData);
    }
}

void CaromelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The layout of copyXmlToBinary: "VC2!", a little-endian length, the text.
    constexpr uint32_t magic = 0x21324356;

    // At least the 8 header bytes plus one byte of text are needed.
    if (data == nullptr || sizeInBytes < 9)
        return;

    if (juce::ByteOrder::littleEndianInt (data) != magic)
        return;

    // A length of zero, or one that reads as negative, is rejected.
    const auto statedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (statedLength <= 0)
        return;

    // The stated length is capped to the bytes actually present, so an overstated length reads
    // only what was passed in.
    const auto length = (size_t) juce::jmin (sizeInBytes - 8, statedLength);
    const auto xml = XmlFiles::parseText (juce::addBytesToPointer (data, 8), length);

    // The root tag must match the parameter tree's type. The values then go through
    // applyPresetXmlParameters, clamped to range and notified to the host, rather than replacing
    // the tree.
    if (xml != nullptr && xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
    {
        applyPresetXmlParameters (*xml);
        editorScale = EditorScale::fromText (xml->getStringAttribute (EditorScale::stateAttribute));
        timing.readAttributes (*xml);
    }
}
