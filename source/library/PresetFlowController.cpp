/*
 * Connects a preset browser to the editor. The constructor installs the browser's callbacks: loads
 * go to onLoadPreset, and rename and delete requests open PresetDialogs with this object's
 * PresetFileOperations. Each dialog's completion, and the save dialog's write through
 * onWritePreset, comes back through a weak reference to presetRenamed, presetDeleted, presetSaved
 * or presetNotSaved. Those methods rescan the browser, move its current name, and pass the name to
 * onPresetNameShown. Dialogs and alerts are parented to dialogParent, a public pointer that starts
 * null.
 */
#include "PresetFlowController.h"

#include "PresetDialogs.h"

// The browser is held by reference, so it must outlive this object; the destructor relies on that
// when it clears the callbacks.
PresetFlowController::PresetFlowController (PresetBrowserComponent& browserToUse, const juce::File& presetFolder)
    : browser (browserToUse), operations (presetFolder)
{
    browser.setPresetFolder (presetFolder);

    // Forwards without holding the hook itself, so onLoadPreset may be set or replaced after
    // construction.
    browser.onLoadPreset = [this] (const juce::String& name)
    {
        if (onLoadPreset != nullptr)
            onLoadPreset (name);
    };

    browser.onClose = [this] { browser.setVisible (false); };

    browser.onRenamePreset = [this] (const juce::String& oldName)
    {
        // The dialog is asynchronous and may finish after this controller is gone; the weak
        // reference then reads null and the result is dropped.
        juce::WeakReference<PresetFlowController> self (this);
        PresetDialogs::showRenameDialog (dialogParent, operations, oldName, [self, oldName] (const juce::String& newName)
        {
            if (self != nullptr)
                self->presetRenamed (oldName, newName);
        });
    };

    browser.onDeletePreset = [this] (const juce::String& name)
    {
        juce::WeakReference<PresetFlowController> self (this);
        // Only `self` is captured, because presetDeleted needs no name: it just rescans.
        PresetDialogs::showDeleteDialog (dialogParent, operations, name, [self]
        {
            if (self != nullptr)
                self->presetDeleted();
        });
    };
}

// The browser's callbacks capture `this`. Clearing them stops a browser that lives on from calling
// into a destroyed controller.
PresetFlowController::~PresetFlowController()
{
    browser.onLoadPreset = nullptr;
    browser.onClose = nullptr;
    browser.onRenamePreset = nullptr;
    browser.onDeletePreset = nullptr;
}

void PresetFlowController::showName (const juce::String& name)
{
    if (onPresetNameShown != nullptr)
        onPresetNameShown (name);
}

void PresetFlowController::initialise (const juce::String& processorPresetName)
{
    browser.refreshPresetList();
    // An empty processor name is shown as "Default", here and in toggleBrowser and the save
    // dialog.
    browser.setCurrentPresetName (orDefault (processorPresetName));
    browser.setVisible (false);
}

void PresetFlowController::toggleBrowser (const juce::String& processorPresetName)
{
    if (browser.isVisible())
    {
        browser.setVisible (false);
        return;
    }

    browser.setVisible (true);
    browser.refreshPresetList();
    browser.setCurrentPresetName (orDefault (processorPresetName));
    // Rescans on every opening, so files added or removed while it was hidden appear; toFront
    // (false) raises it without taking keyboard focus.
    browser.toFront (false);
}

void PresetFlowController::showSaveDialog (const juce::String& processorPresetName)
{
    juce::WeakReference<PresetFlowController> self (this);
    PresetDialogs::showSaveDialog (dialogParent, operations, orDefault (processorPresetName), [self] (const juce::String& name)
    {
        if (self == nullptr)
            return;

        // With no write hook the dialog's name is dropped silently: nothing is written and no
        // alert is shown.
        if (self->onWritePreset == nullptr)
            return;

        // The Result's error text becomes the second paragraph of the alert in presetNotSaved.
        const auto written = self->onWritePreset (name);
        if (written.failed())
            self->presetNotSaved (name, written.getErrorMessage());
        else
            self->presetSaved (name);
    });
}

void PresetFlowController::presetNotSaved (const juce::String& name, const juce::String& why)
{
    // The empty callback means the alert needs no answer; nothing changes once it is dismissed.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset Not Saved",
                                            "The preset \"" + name + "\" could not be saved.\n\n" + why,
                                            {}, dialogParent);
}

void PresetFlowController::presetSaved (const juce::String& name)
{
    // Rescans first so the new file is in the list before it is marked current.
    browser.refreshPresetList();
    browser.setCurrentPresetName (name);
    showName (name);
}

void PresetFlowController::presetRenamed (const juce::String& oldName, const juce::String& newName)
{
    // The rescan must come before selectPreset, because only the new list holds newName.
    browser.refreshPresetList();

    // The old name has no file any more; keep the selection on the same preset.
    if (browser.getSelectedPresetName() == oldName)
        browser.selectPreset (newName);

    browser.setCurrentPresetName (newName);
    showName (newName);
}

void PresetFlowController::presetDeleted()
{
    // Only the list changes; the current name and the name shown are left as they were, even if
    // the deleted preset was the current one.
    browser.refreshPresetList();
}
