/*
 * Builds and runs the Box2D world. create makes the world, updateFunnelGeometry replaces the two
 * edge walls and publishes their end points, launchBall adds a ball beside the left wall and
 * pushes it sideways, and advance turns elapsed audio samples into fixed steps. Every step,
 * removal and new world bumps layoutGeneration, which enableBallCollisionsIfClear uses to skip
 * repeat overlap queries. The contact listener marks balls that begin solid contacts; warmUp
 * detaches it while it steps throw-away bodies.
 */
#include "PhysicsWorld.h"
#include "BallRecords.h"

#include <cmath>
#include <vector>

void B2ContactListener::BeginContact (b2Contact* contact)
{
    auto* fixtureA = contact->GetFixtureA();
    auto* fixtureB = contact->GetFixtureB();

    // Contacts with sensor fixtures, such as walls made sensors by setWallsSensor, do not count as
    // bounces.
    if (fixtureA->IsSensor() || fixtureB->IsSensor())
        return;

    // Either fixture may belong to the ball, so both bodies are checked; bodies without user data
    // are skipped.
    if (auto* ball = getBallData (fixtureA->GetBody()))
        ball->bounced = true;
    if (auto* ball = getBallData (fixtureB->GetBody()))
        ball->bounced = true;
}

bool BallOverlapQueryCallback::ReportFixture (b2Fixture* fixture)
{
    auto* other = fixture->GetBody();

    // Returning true continues the query past the ball itself and past non-ball bodies.
    if (other == body || getBallData (other) == nullptr)
        return true;

    const auto delta = other->GetPosition() - body->GetPosition();
    // Equal balls touch when their centres are closer than two radii: 0.3 for radius 0.15.
    const float touching = 2.0f * radius;

    if (delta.LengthSquared() < touching * touching)
    {
        found = true;
        // Returning false stops the query at the first overlap found.
        return false;
    }

    return true;
}

PhysicsWorld::PhysicsWorld() = default;

PhysicsWorld::~PhysicsWorld()
{
    // contactListener is declared after world, so it is destroyed first; detaching it keeps the
    // world from pointing at it while the world itself is torn down.
    if (world != nullptr)
        world->SetContactListener (nullptr);
}

void PhysicsWorld::create (float gravityY)
{
    world = std::make_unique<b2World> (b2Vec2 (0.0f, gravityY));
    // The old walls went with the old world, so the pointers are cleared to keep
    // updateFunnelGeometry from destroying them in the new one.
    leftWall = rightWall = nullptr;
    stepCount = 0;
    layoutChanged();
}

void PhysicsWorld::attachContactListener (bool attached)
{
    if (world != nullptr)
        world->SetContactListener (attached ? &contactListener : nullptr);
}

b2Body* PhysicsWorld::createWall (float bottomX, float topX)
{
    // Extend the wall's line past the funnel top up to wallTopY.
    const float slope = (topX - bottomX) / (funnelTopY - funnelBottomY);
    // With bottomX 2.2 and topX 1.2 the slope is -0.1 per unit of height, and the wall top at 10.5
    // above the bottom lands at x = 1.15.
    const float xAtWallTop = bottomX + slope * (wallTopY - funnelBottomY);

    b2BodyDef bodyDef;
    bodyDef.type = b2_staticBody;
    bodyDef.position.Set (0.0f, 0.0f);
    bodyDef.allowSleep = true;
    bodyDef.awake = true;
    bodyDef.active = true;
    bodyDef.gravityScale = 1.0f;

    auto* body = world->CreateBody (&bodyDef);

    b2EdgeShape edge;
    edge.Set (b2Vec2 (bottomX, funnelBottomY), b2Vec2 (xAtWallTop, wallTopY));
    edge.m_radius = 0.01f;

    b2FixtureDef fixtureDef;
    fixtureDef.shape = &edge;
    fixtureDef.friction = 0.2f;
    fixtureDef.restitution = 0.0f;
    fixtureDef.density = 0.0f;
    fixtureDef.isSensor = false;
    // Category 0x0001 matches the default ball mask in LaunchSettings, so launched balls hit the
    // walls.
    fixtureDef.filter.categoryBits = 0x0001;
    fixtureDef.filter.maskBits = 0xFFFF;
    fixtureDef.filter.groupIndex = 0;
    body->CreateFixture (&fixtureDef);

    return body;
}

void PhysicsWorld::updateFunnelGeometry (float topWidth, float bottomWidth)
{
    if (world == nullptr)
        return;

    // Both walls are rebuilt on every call; the first call after create has none to destroy.
    if (leftWall != nullptr)
        world->DestroyBody (leftWall);
    if (rightWall != nullptr)
        world->DestroyBody (rightWall);

    // With centre 3.2 and top width 4, the top ends sit at 1.2 and 5.2.
    topLeftX = funnelCentreX - topWidth / 2.0f;
    bottomLeftX = funnelCentreX - bottomWidth / 2.0f;
    topRightX = funnelCentreX + topWidth / 2.0f;
    bottomRightX = funnelCentreX + bottomWidth / 2.0f;

    leftWall = createWall (bottomLeftX, topLeftX);
    rightWall = createWall (bottomRightX, topRightX);

    // Attaches the listener on every rebuild, even after attachContactListener (false).
    world->SetContactListener (&contactListener);
}

b2Vec2 PhysicsWorld::launchPoint (float launchPos) const noexcept
{
    // launchPos 0 is the funnel top and 1 its bottom: 0.05 gives y = 10.0.
    const float y = funnelTopY + launchPos * (funnelBottomY - funnelTopY);
    const float top = topLeftX.load(), bottom = bottomLeftX.load();

    float wallX = top;
    // t equals launchPos here, so wallX interpolates the left wall's x between its top and bottom
    // ends.
    if (std::abs (funnelBottomY - funnelTopY) >= 0.0001f)
    {
        const float t = (y - funnelTopY) / (funnelBottomY - funnelTopY);
        wallX = top + t * (bottom - top);
    }

    return { wallX, y };
}

float PhysicsWorld::getLaunchHandleX (float launchPos) const noexcept
{
    return launchPoint (launchPos).x - 0.35f;
}

float PhysicsWorld::launchStrengthFor (int velocity, float launchStrength, bool dynamicLaunch) noexcept
{
    // Fixed launch: strength 100 gives 100 × 3 / 128 ≈ 2.34. Dynamic: velocity 100 and strength
    // 100 give 100 / 28 ≈ 3.57.
    if (! dynamicLaunch)
        return launchStrength * 3.0f / 128.0f;

    return (float) velocity / (128.0f - launchStrength);
}

b2Body* PhysicsWorld::launchBall (const LaunchSettings& s)
{
    const auto wallPoint = launchPoint (s.launchPos);

    b2BodyDef bodyDef;
    bodyDef.type = b2_dynamicBody;
    // Starting one radius plus 0.1 right of the wall keeps the new ball from overlapping it.
    bodyDef.position.Set (wallPoint.x + ballRadius + 0.1f, wallPoint.y);
    bodyDef.angle = 0.0f;
    bodyDef.allowSleep = true;
    bodyDef.awake = true;
    bodyDef.fixedRotation = false;
    bodyDef.bullet = false;
    bodyDef.active = true;
    bodyDef.gravityScale = 1.0f;

    auto* body = world->CreateBody (&bodyDef);

    b2CircleShape circle;
    circle.m_radius = ballRadius;

    b2FixtureDef fixtureDef;
    fixtureDef.shape = &circle;
    fixtureDef.friction = 0.0f;
    fixtureDef.restitution = (float) s.restitution;
    fixtureDef.density = 1.0f;
    fixtureDef.isSensor = false;
    // With the default masks a new ball hits only walls; enableBallCollisionsIfClear later widens
    // the mask.
    fixtureDef.filter.categoryBits = s.categoryBits;
    fixtureDef.filter.maskBits = s.maskBits;
    fixtureDef.filter.groupIndex = 0;
    body->CreateFixture (&fixtureDef);

    const float strength = launchStrengthFor (s.velocity, s.launchStrength, s.dynamicLaunch);
    // A purely horizontal impulse toward positive x, away from the left wall.
    body->ApplyLinearImpulse (b2Vec2 (strength, 0.0f), body->GetWorldCenter());
    return body;
}

void PhysicsWorld::step()
{
    if (world != nullptr)
    {
        world->Step ((float) stepSeconds, velocityIterations, positionIterations);
        ++stepCount;
        layoutChanged();
    }
}

int PhysicsWorld::advance (int numSamples, double sampleRate, float timeScale)
{
    if (world == nullptr || sampleRate <= 0.0)
        return 0;

    // 512 samples at 48000 Hz with timeScale 1 add about 0.0107 s: one step of 0.0083 s is taken
    // and about 0.0023 s carries into the next block.
    simTimeAccumulator += ((double) numSamples / sampleRate) * (double) timeScale;

    int steps = 0;
    while (simTimeAccumulator >= stepSeconds && steps < maxStepsPerBlock)
    {
        world->Step ((float) stepSeconds, velocityIterations, positionIterations);
        simTimeAccumulator -= stepSeconds;
        ++steps;
    }

    // At the step cap, whole steps still owed are dropped and only the fraction of a step is kept,
    // so a stalled block is not caught up later.
    if (steps == maxStepsPerBlock)
        simTimeAccumulator = std::fmod (simTimeAccumulator, stepSeconds);

    if (steps > 0)
        layoutChanged();
    stepCount += (uint64_t) steps;

    return steps;
}

void PhysicsWorld::enableBallCollisionsIfClear (b2Body& ball, BallUserData& data, uint16_t wallBits, uint16_t ballBits)
{
    // A ball launched since adds overlaps but never clears one.
    if (data.clearanceCheckedAt == layoutGeneration)
        return;
    data.clearanceCheckedAt = layoutGeneration;

    BallOverlapQueryCallback query (&ball, ballRadius);

    // A box reaching 2.1 radii from the centre covers every ball whose centre lies within the
    // two-radius touching distance the callback checks.
    const float half = 2.1f * ballRadius;
    const auto centre = ball.GetPosition();
    b2AABB box;
    box.lowerBound = centre - b2Vec2 (half, half);
    box.upperBound = centre + b2Vec2 (half, half);
    world->QueryAABB (&query, box);

    if (query.found)
        return;

    for (auto* fixture = ball.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        auto filter = fixture->GetFilterData();
        // Widens every fixture's mask from walls alone to walls and balls.
        filter.maskBits = (juce::uint16) (wallBits | ballBits);
        fixture->SetFilterData (filter);
    }

    data.ballCollisionsActive = 1;
}

PhysicsWorld::BodyState PhysicsWorld::bodyStateOf (const b2Body& ball) noexcept
{
    const auto position = ball.GetPosition();
    const auto velocity = ball.GetLinearVelocity();

    BodyState state;
    // A ball has left when any coordinate or speed is not finite, x exceeds 30, y exceeds 60, or
    // either coordinate falls below -20.
    state.leftTheWorld = ! std::isfinite (position.x) || ! std::isfinite (position.y)
                      || ! std::isfinite (velocity.x) || ! std::isfinite (velocity.y)
                      || position.x > 30.0f || position.y > 60.0f || juce::jmin (position.x, position.y) < -20.0f;
    // Only sideways speed counts: a ball falling straight at speed still rests when |vx| < 0.1.
    state.resting = ! ball.IsAwake() || std::abs (velocity.x) < 0.1f;
    return state;
}

bool PhysicsWorld::shouldRemove (BodyState body, const BallUserData& data) noexcept
{
    // Removed when it has left, when its noteVelocity is below 1.1, or when it rests with no note
    // sounding.
    return body.leftTheWorld || data.noteVelocity < 1.1f || (body.resting && ! data.noteSounding);
}

bool PhysicsWorld::shouldRemove (const b2Body& ball, const BallUserData& data) noexcept
{
    return shouldRemove (bodyStateOf (ball), data);
}

BallSnapshot PhysicsWorld::snapshotOf (const b2Body& body) noexcept
{
    BallSnapshot snapshot;
    snapshot.x = body.GetPosition().x;
    snapshot.y = body.GetPosition().y;
    snapshot.radius = ballRadius;
    // Bodies without a record keep the snapshot's defaults for the shading fields.
    if (const auto* ball = getBallData (&body))
    {
        snapshot.noteVelocity = ball->noteVelocity;
        snapshot.lastNote = ball->lastNote;
        snapshot.lastBounce = ball->lastBounce;
    }
    return snapshot;
}

void PhysicsWorld::setWallsSensor (bool sensor)
{
    for (auto* wall : { leftWall, rightWall })
    {
        if (wall == nullptr)
            continue;

        // createWall gives each wall a single fixture, so only the first one is checked.
        if (auto* fixture = wall->GetFixtureList())
        {
            if (fixture->IsSensor() != sensor)
            {
                fixture->SetSensor (sensor);
                wall->SetAwake (true);
            }
        }
    }
}

void PhysicsWorld::setGravity (float value)
{
    if (world != nullptr)
        world->SetGravity (b2Vec2 (0.0f, -value));
}

void PhysicsWorld::setRestitution (double restitution)
{
    if (world == nullptr)
        return;

    // Applies to every dynamic body, not only ones with ball records.
    for (auto* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody)
            for (auto* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
                fixture->SetRestitution ((float) restitution);
}

void PhysicsWorld::setCollisionMasks (bool enabled, uint16_t wallBits, uint16_t ballBits)
{
    if (world == nullptr)
        return;

    // Enabled lets balls hit walls and balls; disabled leaves only walls.
    const auto mask = (juce::uint16) (enabled ? (wallBits | ballBits) : wallBits);

    for (auto* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        if (body->GetType() != b2_dynamicBody || getBallData (body) == nullptr)
            continue;

        for (auto* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        {
            auto filter = fixture->GetFilterData();
            filter.maskBits = mask;
            fixture->SetFilterData (filter);
        }
    }
}

void PhysicsWorld::prepareForDestruction()
{
    // Box2D 2.3 removes only the first entry of a proxy from its move buffer
    // when the proxy is destroyed. A ball created and then refiltered (when it
    // starts colliding with balls) before the next step is in that buffer
    // twice; destroying it would leave a dangling entry for the next step.
    // Committing the pending moves empties the buffer; the pairs it finds are
    // the ones the next step would find anyway.
    if (world != nullptr)
        const_cast<b2ContactManager&> (world->GetContactManager()).FindNewContacts();
}

void PhysicsWorld::destroyBody (b2Body* body)
{
    if (world != nullptr && body != nullptr)
    {
        world->DestroyBody (body);
        layoutChanged();
    }
}

void PhysicsWorld::warmUp (int numBalls)
{
    if (world == nullptr || numBalls <= 0)
        return;

    // The listener is saved and detached so the throw-away balls' contacts reach no listener.
    auto* listener = &contactListener;
    world->SetContactListener (nullptr);

    // Balls packed in a grid that all touch their neighbours and the walls
    // create as many proxies, pairs and contacts as a busy funnel would.
    std::vector<b2Body*> bodies;
    bodies.reserve ((size_t) numBalls);

    const int perRow = 12;
    for (int i = 0; i < numBalls; ++i)
    {
        b2BodyDef bodyDef;
        bodyDef.type = b2_dynamicBody;
        // Twelve balls per row at 0.25 spacing, less than the 0.3 diameter, so neighbours overlap:
        // ball 12 starts the second row at (1.7, 1.25).
        bodyDef.position.Set (funnelCentreX - 1.5f + (float) (i % perRow) * 0.25f,
                              funnelBottomY + 0.5f + (float) (i / perRow) * 0.25f);
        auto* body = world->CreateBody (&bodyDef);

        b2CircleShape circle;
        circle.m_radius = ballRadius;
        b2FixtureDef fixtureDef;
        fixtureDef.shape = &circle;
        fixtureDef.density = 1.0f;
        // Mask 0x0003 lets these balls collide with walls and with each other, producing pairs and
        // contacts.
        fixtureDef.filter.categoryBits = 0x0002;
        fixtureDef.filter.maskBits = 0x0003;
        body->CreateFixture (&fixtureDef);
        bodies.push_back (body);
    }

    for (int i = 0; i < 4; ++i)
        world->Step ((float) stepSeconds, velocityIterations, positionIterations);

    // The bodies go at once; only the memory Box2D grew for them is meant to remain.
    for (auto* body : bodies)
        world->DestroyBody (body);

    // Restores whatever listener was attached before the warm-up.
    world->SetContactListener (listener);
}
