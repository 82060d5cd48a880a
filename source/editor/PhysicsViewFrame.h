#pragma once

#include "BallImages.h"
#include "PhysicsView.h"
#include "engine/BallRecords.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// What the physics view shows at one moment, in editor pixels: all that its
// drawing needs, so that two frames can be compared to find the pixels that
// changed between them and only those are painted again.
struct PhysicsViewFrame
{
    struct Ball
    {
        juce::Rectangle<float> box; // the ellipse's box
        juce::Colour colour;

        bool operator== (const Ball& other) const noexcept { return box == other.box && colour == other.colour; }
        bool operator!= (const Ball& other) const noexcept { return ! operator== (other); }
    };

    juce::Rectangle<int> bounds;          // the editor's
    std::vector<Ball> balls;               // in drawing order
    juce::Point<float> launchHandle;
    std::array<juce::Point<float>, 4> wallEnds {}; // top left, top right, bottom left, bottom right
    bool wallsShown = false;
    juce::Colour accent;
    float handleRadius = 16.0f;

    // The balls of a snapshot as the view draws them: those on their last
    // bounce are left out.
    void setBalls (const std::vector<BallSnapshot>&, const PhysicsViewMapping&);

    // Balls, launch handle and walls (the black ground is the editor's); the
    // balls and wall handles come from ballImages.
    void paint (juce::Graphics&, BallImages& ballImages) const;

    // Every pixel that may look different in after than in before.
    static juce::RectangleList<int> changedArea (const PhysicsViewFrame& before, const PhysicsViewFrame& after);

private:
    void addWallsArea (juce::RectangleList<int>&) const;
    void addLaunchHandleArea (juce::RectangleList<int>&) const;
};
