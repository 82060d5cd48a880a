/*
 * Checks the physics world alone and inside the processor: funnel wall geometry and fixtures,
 * where and how balls are launched, how many fixed steps a block of audio advances, which balls
 * are removed, and how balls that overlap at launch turn on ball-to-ball collisions only once
 * clear. The direct tests build a PhysicsWorld with create and updateFunnelGeometry and inspect
 * the Box2D bodies and fixtures; the processor tests go through the harness and check that
 * parameter changes and prepare calls reach the world at the next block. Walls are category
 * 0x0001, balls 0x0002, and a ball's mask grows from 0x0001 to 0x0003 once it may hit other balls.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using rebondo::test::ProcessorHarness;

namespace
{
    TEST (PhysicsWorld, WallsRunFromTheFunnelBottomPastTheTopAtDefaultWidths)
    {
        PhysicsWorld world;
        world.create (-9.81f);
        // Widths 5.0 and 1.2: the expected corners below lie 5.0 apart at the top and 1.2 apart at
        // the bottom, both pairs centred on x = 3.2.
        world.updateFunnelGeometry (5.0f, 1.2f);

        EXPECT_FLOAT_EQ (world.topLeftX, 0.7f);
        EXPECT_FLOAT_EQ (world.bottomLeftX, 2.6f);
        EXPECT_FLOAT_EQ (world.topRightX, 5.7f);
        EXPECT_FLOAT_EQ (world.bottomRightX, 3.8f);

        // Each wall is an edge from the funnel bottom at y = 0.5 up to y = 11, half a unit above
        // the launch top at 10.5, so its top x runs past the corner: the left wall moves 1.9 in x
        // over 10 in y, the extra 0.5 adds 0.095 and 0.7 becomes 0.605; the right wall mirrors it
        // at 5.795.
        for (auto [wall, bottomX, topX] : { std::tuple { world.leftWall, 2.6f, 0.605f }, std::tuple { world.rightWall, 3.8f, 5.795f } })
        {
            ASSERT_NE (wall, nullptr);
            auto* fixture = wall->GetFixtureList();
            // Box2D edge shapes keep their end points in m_vertex1 and m_vertex2.
            auto* edge = static_cast<b2EdgeShape*> (fixture->GetShape());
            EXPECT_EQ (wall->GetType(), b2_staticBody);
            EXPECT_NEAR (edge->m_vertex1.x, bottomX, 1e-5);
            EXPECT_NEAR (edge->m_vertex1.y, 0.5f, 1e-6);
            EXPECT_NEAR (edge->m_vertex2.x, topX, 1e-4);
            EXPECT_NEAR (edge->m_vertex2.y, 11.0f, 1e-6);
            // Edge radius 0.01; walls have friction 0.2, no restitution of their own, are solid
            // and collide with every category.
            EXPECT_FLOAT_EQ (edge->m_radius, 0.01f);
            EXPECT_FLOAT_EQ (fixture->GetFriction(), 0.2f);
            EXPECT_FLOAT_EQ (fixture->GetRestitution(), 0.0f);
            EXPECT_FALSE (fixture->IsSensor());
            EXPECT_EQ (fixture->GetFilterData().categoryBits, 0x0001);
            EXPECT_EQ (fixture->GetFilterData().maskBits, 0xFFFF);
        }
    }

    TEST (PhysicsWorld, LaunchPointsFollowTheLeftWall)
    {
        PhysicsWorld world;
        world.create (-9.81f);
        world.updateFunnelGeometry (5.0f, 1.2f);

        // Launch height goes linearly from 10.5 at position 0 to 0.5 at position 1, and x follows
        // the left wall at that height: position 0.5 gives y 5.5 and x 1.65, midway between 0.7
        // and 2.6.
        const struct { float pos, wallX, y; } cases[] = { { 0.0f, 0.7f, 10.5f }, { 1.0f, 2.6f, 0.5f }, { 0.5f, 1.65f, 5.5f } };
        for (const auto& c : cases)
        {
            PhysicsWorld::LaunchSettings s;
            s.launchPos = c.pos;
            auto* ball = world.launchBall (s);
            // A ball starts 0.25 inside the left wall; the launch handle sits 0.35 outside it.
            EXPECT_NEAR (ball->GetPosition().x, c.wallX + 0.25f, 1e-5) << c.pos;
            EXPECT_NEAR (ball->GetPosition().y, c.y, 1e-5) << c.pos;
            EXPECT_NEAR (world.getLaunchHandleX (c.pos), c.wallX - 0.35f, 1e-5) << c.pos;

            auto* fixture = ball->GetFixtureList();
            // A new ball is category 0x0002 and collides only with walls, not yet with other
            // balls.
            EXPECT_EQ (fixture->GetFilterData().categoryBits, 0x0002);
            EXPECT_EQ (fixture->GetFilterData().maskBits, 0x0001);
            EXPECT_FLOAT_EQ (fixture->GetRestitution(), 0.7f);
            EXPECT_FLOAT_EQ (fixture->GetFriction(), 0.0f);
            EXPECT_FLOAT_EQ (fixture->GetShape()->m_radius, 0.15f);
            EXPECT_FLOAT_EQ (ball->GetAngularVelocity(), 0.0f);
        }
    }

    TEST (PhysicsWorld, LaunchStrengthFixedAndDynamic)
    {
        // Fixed strength ignores the note velocity: 100 becomes 100 * 3 / 128 = 2.34375. Dynamic
        // strength gives 90 for velocity 90 at strength 127, and 0.5 for velocity 64 at strength
        // 0.
        EXPECT_FLOAT_EQ (PhysicsWorld::launchStrengthFor (5, 100.0f, false), 100.0f * 3.0f / 128.0f);
        EXPECT_FLOAT_EQ (PhysicsWorld::launchStrengthFor (90, 127.0f, true), 90.0f);
        EXPECT_FLOAT_EQ (PhysicsWorld::launchStrengthFor (64, 0.0f, true), 0.5f);

        PhysicsWorld world;
        world.create (0.0f);
        world.updateFunnelGeometry (5.0f, 1.2f);
        PhysicsWorld::LaunchSettings s;
        s.velocity = 90;
        s.launchStrength = 127.0f;
        s.dynamicLaunch = true;
        auto* ball = world.launchBall (s);
        // With gravity 0 the launch shows as horizontal momentum equal to the strength: velocity
        // times mass comes to 90.
        EXPECT_NEAR (ball->GetLinearVelocity().x * ball->GetMass(), 90.0f, 1e-3);
        EXPECT_FLOAT_EQ (ball->GetLinearVelocity().y, 0.0f);
    }

    TEST (PhysicsWorld, StepsPerBlockAndTheSixteenStepCap)
    {
        PhysicsWorld world;
        world.create (-9.81f);

        // 512 samples at 48 kHz are 1.28 steps: one or two steps per block.
        int total = 0;
        // The leftover fraction carries between blocks, so 300 blocks total 300 * 512 / 48000 *
        // 120 = 384 steps at 120 steps per second.
        for (int block = 0; block < 300; ++block)
        {
            const int steps = world.advance (512, 48000.0, 1.0f);
            EXPECT_TRUE (steps == 1 || steps == 2) << steps;
            total += steps;
        }
        EXPECT_EQ (total, (int) (300 * 512 / 48000.0 * 120.0));

        // Reset so the cap test starts with no carried time.
        world.simTimeAccumulator = 0.0;
        // 8192 samples with a factor of 2 ask for about 41 steps; only 16 run and the accumulator
        // ends under one step, so the excess is dropped rather than carried into later blocks.
        EXPECT_EQ (world.advance (8192, 48000.0, 2.0f), 16);
        EXPECT_LT (world.simTimeAccumulator, PhysicsWorld::stepSeconds);
        // A sample rate of 0 advances nothing.
        EXPECT_EQ (world.advance (512, 0.0, 1.0f), 0);
    }

    // One row of the removal table: ball position and velocity, the note's velocity, whether its
    // note sounds, whether the body sleeps, and the expected answer.
    struct RemovalCase
    {
        const char* what;
        b2Vec2 position, velocity;
        float noteVelocity;
        bool sounding, asleep, removed;
    };

    TEST (PhysicsWorld, RemovalRules)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // A non-finite position or velocity, or a position far outside the funnel on any side,
        // removes a ball. Note velocity 1.0 removes it, 1.2 keeps it. With the note silent,
        // horizontal speed 0.05 leads to removal despite a vertical speed of 1, while 0.5 keeps
        // it; a slow ball stays while its note sounds, and a sleeping silent ball goes.
        const RemovalCase cases[] = {
            { "in flight",           { 3, 5 },    { 2, -1 },     50, true,  false, false },
            { "x not finite",        { nan, 5 },  { 2, -1 },     50, true,  false, true },
            { "vy infinite",         { 3, 5 },    { 2, inf },    50, true,  false, true },
            { "far right",           { 30.5f, 5 },{ 2, -1 },     50, true,  false, true },
            { "far up",              { 3, 60.5f },{ 2, -1 },     50, true,  false, true },
            { "fallen out",          { 3, -20.5f },{ 2, -1 },    50, true,  false, true },
            { "far left",            { -20.5f, 5 },{ 2, -1 },    50, true,  false, true },
            { "velocity decayed",    { 3, 5 },    { 2, -1 },     1.0f, true, false, true },
            { "velocity just above", { 3, 5 },    { 2, -1 },     1.2f, true, false, false },
            { "still and silent",    { 3, 5 },    { 0.05f, -1 }, 50, false, false, true },
            { "still but sounding",  { 3, 5 },    { 0.05f, -1 }, 50, true,  false, false },
            { "asleep and silent",   { 3, 5 },    { 0, 0 },      50, false, true,  true },
            { "moving and silent",   { 3, 5 },    { 0.5f, 0 },   50, false, false, false },
        };

        PhysicsWorld world;
        // Gravity 0 and no steps, so each body stays exactly where its case puts it.
        world.create (0.0f);
        for (const auto& c : cases)
        {
            auto* body = world.launchBall ({});
            body->SetTransform (c.position, 0.0f);
            body->SetLinearVelocity (c.velocity);
            if (c.asleep)
                body->SetAwake (false);

            BallUserData data;
            data.noteVelocity = c.noteVelocity;
            data.noteSounding = c.sounding;
            EXPECT_EQ (PhysicsWorld::shouldRemove (*body, data), c.removed) << c.what;
            // Each case's body is destroyed before the next, so earlier balls cannot affect later
            // answers.
            world.destroyBody (body);
        }
    }

    // Two balls launched at one spot overlap, so neither collides with
    // balls yet. The answer is kept until something moves or goes; a removal
    // or a step must make the remaining ball ask again.
    TEST (PhysicsWorld, AnOverlappingBallIsClearedByARemovalOrAStep)
    {
        for (const bool byRemoval : { true, false })
        {
            SCOPED_TRACE (byRemoval ? "removal" : "step");
            PhysicsWorld world;
            world.create (0.0f);
            BallUserData first, second;
            auto* firstBody = world.launchBall ({});
            auto* secondBody = world.launchBall ({});
            firstBody->SetUserData (&first);
            secondBody->SetUserData (&second);

            // The two categories passed here make up the 0x0003 mask expected later; while the
            // balls overlap, the first stays without ball collisions.
            world.enableBallCollisionsIfClear (*firstBody, first, 0x0001, 0x0002);
            ASSERT_EQ (first.ballCollisionsActive, 0);

            if (byRemoval)
            {
                world.prepareForDestruction();
                world.destroyBody (secondBody);
            }
            else
            {
                // Moving up at 60 per second, one step of 1/120 s carries the second ball 0.5,
                // more than the 0.3 at which two 0.15-radius balls touch.
                secondBody->SetLinearVelocity ({ 0.0f, 60.0f });
                world.step();
            }

            // The second call must not keep the earlier answer: after the removal or the step the
            // first ball is clear and balls join its mask.
            world.enableBallCollisionsIfClear (*firstBody, first, 0x0001, 0x0002);
            EXPECT_EQ (first.ballCollisionsActive, 1);
            EXPECT_EQ (firstBody->GetFixtureList()->GetFilterData().maskBits, 0x0003);
        }
    }

    TEST (PhysicsWorld, MaxWidthIsSevenPointTwo)
    {
        EXPECT_NEAR (PhysicsWorld::maxWidth(), 7.2f, 1e-5);
    }

    // Through the processor: panic and width changes reach the world at the next block.
    TEST (PhysicsWorldInProcessor, PanicLetsBallsFallThroughAndAWidthChangeRebuildsSolidWalls)
    {
        ProcessorHarness h;
        // One note-on launches one ball.
        h.run ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
        ASSERT_EQ (h.numBalls(), 1);

        // Panic takes effect at the next block; afterwards both walls are sensors, so balls pass
        // through them.
        h.setParameter (ParameterIDs::panic, 1.0f);
        h.run();
        EXPECT_TRUE (h.processor.physics.leftWall->GetFixtureList()->IsSensor());
        EXPECT_TRUE (h.processor.physics.rightWall->GetFixtureList()->IsSensor());

        // With sensor walls the ball falls out of the world without a bounce note.
        const auto out = h.runUntilEmpty (2000);
        EXPECT_EQ (h.numBalls(), 0);
        EXPECT_TRUE (rebondo::test::noteOns (out).empty()) << rebondo::test::describe (out);

        // A width change rebuilds the walls as solid even though panicMode stays set; the new top
        // corner is 3.2 - 4.0 / 2 = 1.2.
        h.setParameter (ParameterIDs::topWidth, 4.0f);
        h.run();
        EXPECT_TRUE (h.processor.panicMode.load());
        EXPECT_FALSE (h.processor.physics.leftWall->GetFixtureList()->IsSensor());
        EXPECT_NEAR (h.processor.physics.topLeftX, 1.2f, 1e-5);
    }

    TEST (PhysicsWorldInProcessor, SecondPrepareKeepsBallsAndRebuildsWallsFromCurrentWidths)
    {
        ProcessorHarness h;
        h.run ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
        // Written straight to the field rather than through the parameter, so only prepare picks
        // it up: the rebuilt corner is 3.2 - 3.0 / 2 = 1.7, and the existing ball survives.
        h.processor.topWidth = 3.0f;
        h.prepare();
        EXPECT_EQ (h.numBalls(), 1);
        EXPECT_NEAR (h.processor.physics.topLeftX, 1.7f, 1e-5);
    }

    TEST (PhysicsWorldInProcessor, BallLaunchedIntoAnotherPassesThroughUntilClear)
    {
        ProcessorHarness h;
        h.setParameter (ParameterIDs::collision, 1.0f);
        // Balls stay where they are launched, so the two remain overlapped until the test moves
        // one.
        h.freezeBallsInPlace();

        // Two balls at the same spot: neither may start colliding while they overlap.
        h.run ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }, { 1, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100) } });
        // Five more blocks in which the balls still overlap and must not turn collisions on.
        h.runBlocks (5);
        ASSERT_EQ (h.numBalls(), 2);
        for (auto* ball : h.processor.balls)
            EXPECT_EQ (ball->ballCollisionsActive, 0);

        // Once one of them is moved clear, both start colliding with other balls.
        auto* body = h.processor.physics.getWorld()->GetBodyList();
        // The body list also holds the static walls; this skips to the first dynamic body, one of
        // the two balls.
        while (body->GetType() != b2_dynamicBody)
            body = body->GetNext();
        // One unit to the right, well beyond the 0.3 at which two 0.15-radius balls touch.
        body->SetTransform (body->GetPosition() + b2Vec2 (1.0f, 0.0f), 0.0f);
        h.run();
        for (auto* ball : h.processor.balls)
            EXPECT_EQ (ball->ballCollisionsActive, 1);
        for (auto* b = h.processor.physics.getWorld()->GetBodyList(); b != nullptr; b = b->GetNext())
        {
            // Only bodies carrying ball data are balls; the walls are skipped.
            if (getBallData (b) != nullptr)
            {
                EXPECT_EQ (b->GetFixtureList()->GetFilterData().maskBits, 0x0003);
            }
        }
    }
}

namespace
{
    // A ball launched and switched to ball collisions before the world has
    // stepped, then destroyed, must leave nothing behind in the broad phase.
    TEST (PhysicsWorldInProcessor, BallDestroyedBeforeItsFirstStepLeavesNoDanglingProxy)
    {
        // 16-sample blocks: at 48 kHz and 120 steps per second one block is 0.04 of a step even at
        // normal time, and time is turned down to 0.1 as well, so blocks pass without any step.
        ProcessorHarness h (48000.0, 16);
        h.setParameter (ParameterIDs::collision, 1.0f);
        h.setParameter (ParameterIDs::mono, 1.0f);
        h.setParameter (ParameterIDs::time, 0.1f);
        // An empty block applies the parameter changes before the first note.
        h.run();

        h.run ({ { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
        ASSERT_EQ (h.processor.balls.size(), 1u);
        // The ball has ball collisions on at once, before the world has stepped.
        EXPECT_EQ (h.processor.balls[0]->ballCollisionsActive, 1);
        // In mono the second note-on makes the first ball go before any step has run.
        h.run ({ { 0, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100) } }); // mono: the first ball goes

        // Back to normal time: 200 blocks of 16 samples are 8 steps' worth, so the world steps
        // with the remaining ball.
        h.setParameter (ParameterIDs::time, 1.0f);
        for (int i = 0; i < 200; ++i)
            h.run();
        // Only the second ball remains.
        EXPECT_EQ (h.processor.balls.size(), 1u);
    }
}
