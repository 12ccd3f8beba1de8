// The parameter intake: point choice, mapping, skipping, the lock and the
// catch-up of the mirror and the engine.
#include <cmath>
#include <limits>
#include <thread>

#include "processor_fixture.h"

namespace {

using host::ParamChanges;
using host::ParamQueue;
using proctest::engineHolds;
using proctest::Processor;


void intake(Processor& p, ParamChanges* changes, bool beforeBlock) {
    ProcessData d = proctest::changesOnly(changes != nullptr ? changes->changes() : nullptr);
    processParams(p.plugin, &d, beforeBlock);
}

// Runs f while the test holds syncLock, standing in for a state call.
template <typename F>
void whileLocked(Processor& p, F f) {
    ASSERT_TRUE(syncLockTry(&p.plugin->syncLock));
    f();
    syncLockRelease(&p.plugin->syncLock);
}

TEST(Intake, PointChoiceTable) {
    struct Case {
        std::vector<host::ParamPoint> points;
        int before;  // index of the point taken before the block, -1 none
        int after;   // index of the point taken after the block, -1 none
    };
    const Case cases[] = {
        {{{0, 0.1}}, 0, -1},
        {{{100, 0.1}}, -1, 0},
        {{{0, 0.1}, {50, 0.2}, {100, 0.3}}, 0, 2},
        {{{10, 0.1}, {50, 0.2}}, -1, 1},
        {{{-3, 0.1}}, -1, -1},            // a negative offset lies in neither place
        {{{0, 0.1}, {0, 0.2}}, 0, -1},    // a last point at 0 is not inside the block
        {{{100000, 0.4}}, -1, 0},         // offsets are not compared with the block length
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        const Case& c = cases[k];
        for (bool beforeBlock : {true, false}) {
            Processor p;
            ParamChanges changes;
            ParamQueue& q = changes.add(paramIdQ, c.points);
            q.recordRequests = true;
            intake(p, &changes, beforeBlock);
            const int taken = beforeBlock ? c.before : c.after;
            const float expected =
                taken < 0 ? 0.5f
                          : static_cast<float>(paramStoredPlain(parameterInData[1],
                                                                c.points[static_cast<size_t>(taken)].value));
            EXPECT_EQ(p.plugin->paramValues[1], expected) << beforeBlock;
            EXPECT_EQ(p.plugin->paramMirror[1], expected);
            EXPECT_TRUE(engineHolds(p.plugin->engine, 1000.0f, expected));
            // Exactly one point is read: the first before the block, the last after it.
            const int32_t asked = beforeBlock ? 0 : static_cast<int32_t>(c.points.size()) - 1;
            EXPECT_EQ(q.requested, std::vector<int32_t>{asked});
        }
    }
}

TEST(Intake, WorkedValuesReachValuesMirrorAndEngine) {
    Processor p;
    ParamChanges changes;
    changes.add(paramIdCutoff, {{0, 0.5}});
    changes.add(paramIdQ, {{0, 1.5}});  // 14.75, clamped
    intake(p, &changes, true);
    EXPECT_EQ(p.plugin->paramValues[0], 632.4555053710938f);
    EXPECT_EQ(p.plugin->paramValues[1], 10.0f);
    EXPECT_EQ(p.plugin->paramMirror[0], 632.4555053710938f);
    EXPECT_EQ(p.plugin->paramMirror[1], 10.0f);
    EXPECT_TRUE(engineHolds(p.plugin->engine, 632.4555053710938f, 10.0f));
    EXPECT_EQ(p.plugin->syncLock, 0);
    intake(p, &changes, false);  // both points at 0: nothing after the block
    EXPECT_EQ(p.plugin->paramValues[0], 632.4555053710938f);

    ParamChanges outside;
    outside.add(paramIdCutoff, {{0, 2.0}});
    outside.add(paramIdQ, {{0, -1.0}});
    intake(p, &outside, true);
    EXPECT_EQ(p.plugin->paramValues[0], 20000.0f);
    EXPECT_EQ(p.plugin->paramValues[1], 0.5f);
    EXPECT_TRUE(engineHolds(p.plugin->engine, 20000.0f, 0.5f));
}

// Queues that give nothing: each leaves all three copies alone, and the queues
// after it are still read.
TEST(Intake, QueuesPassedOver) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    enum Fault { NullQueue, Empty, PointFails, UnknownId, NanValue };
    for (Fault fault : {NullQueue, Empty, PointFails, UnknownId, NanValue}) {
        SCOPED_TRACE(fault);
        Processor p;
        ParamChanges changes;
        ParamQueue& bad = changes.add(fault == UnknownId ? 114u : paramIdCutoff, {{0, fault == NanValue ? nan : 0.9}});
        if (fault == NullQueue) changes.nullAt = 0;
        if (fault == Empty) bad.points.clear();
        if (fault == PointFails) bad.pointResult = kResultFalse;
        changes.add(paramIdQ, {{0, 0.5}});
        intake(p, &changes, true);
        EXPECT_EQ(p.plugin->paramValues[0], 1000.0f);
        EXPECT_EQ(p.plugin->paramMirror[0], 1000.0f);
        EXPECT_EQ(p.plugin->paramValues[1], 5.25f);
        EXPECT_TRUE(engineHolds(p.plugin->engine, 1000.0f, 5.25f));
        // A NaN never reaches the state either: the saved bytes stay loadable.
        EXPECT_EQ(proctest::saveState(p), proctest::stateBytes(1000.0f, 5.25f));
    }
    // A list that counts no queue is not read further.
    for (int32_t count : {0, -1}) {
        Processor p;
        ParamChanges changes;
        changes.add(paramIdQ, {{0, 0.5}});
        changes.overrideCount = true;
        changes.countOverride = count;
        intake(p, &changes, true);
        EXPECT_EQ(p.plugin->paramValues[1], 0.5f);
        EXPECT_EQ(changes.countCalls, 1);
    }
}

TEST(Intake, UnchangedValuesAreSkipped) {
    Processor p;
    ParamChanges changes;
    changes.add(paramIdQ, {{0, 0.5}});      // 5.25, exact in float
    changes.add(paramIdCutoff, {{0, 0.5}}); // 632.4555320336758, not exact in float
    intake(p, &changes, true);
    ASSERT_TRUE(engineHolds(p.plugin->engine, 632.4555053710938f, 5.25f));
    // Mark the engine so that telling it again shows.
    engineSetParameter(&p.plugin->engine, engineParamCutoff, 1.0f);
    engineSetParameter(&p.plugin->engine, engineParamQ, 1.0f);
    intake(p, &changes, true);
    // Q equals its stored value: skipped. Cutoff differs from the stored float
    // below float precision: a change, the same float is stored and told again.
    EXPECT_TRUE(engineHolds(p.plugin->engine, 632.4555053710938f, 1.0f));
    EXPECT_EQ(p.plugin->paramValues[0], 632.4555053710938f);
}

// Resent, changed and returning values in consecutive blocks: each intake
// gives what mapping the value afresh gives, and tells the engine exactly when
// the mapped value differs from the stored one.
TEST(Intake, ResentAndChangedValuesMapAsIfFresh) {
    const double sequence[] = {0.5, 0.5, 0.25, 0.5, 0.5, -0.0, 0.0, 1.7, 1.7, -3.0, 0.5};
    for (int row = 0; row < paramCount; ++row) {
        SCOPED_TRACE(row);
        Processor p;
        ParamChanges changes;
        ParamQueue& q = changes.add(row == 0 ? paramIdCutoff : paramIdQ, {{0, 0.0}});
        for (double v : sequence) {
            SCOPED_TRACE(v);
            const double exact = paramStoredPlain(parameterInData[row], v);
            const bool told = static_cast<double>(p.plugin->paramValues[row]) != exact;
            engineSetParameter(&p.plugin->engine, parameterInData[row].index, -1.0f);  // shows a new telling
            q.points[0].value = v;
            intake(p, &changes, true);
            EXPECT_EQ(p.plugin->paramValues[row], static_cast<float>(exact));
            const float engineValue = told ? static_cast<float>(exact) : -1.0f;
            EXPECT_TRUE(row == 0 ? engineHolds(p.plugin->engine, engineValue, 0.5f)
                                 : engineHolds(p.plugin->engine, 1000.0f, engineValue));
        }
    }
}

TEST(Intake, NoChangesStillCatchesUp) {
    Processor p;
    p.plugin->paramValues[0] = 800.0f;  // as an intake without the lock leaves it
    p.plugin->mirrorSynced = 0;         // as a state call leaves it
    intake(p, nullptr, true);
    EXPECT_EQ(p.plugin->paramMirror[0], 800.0f);
    EXPECT_TRUE(engineHolds(p.plugin->engine, 800.0f, 0.5f));
    EXPECT_EQ(p.plugin->mirrorSynced, 1);
    EXPECT_EQ(p.plugin->mirrorLoaded, 0);
}

TEST(Intake, ChangeWhileLockedWaitsForTheNextIntake) {
    Processor p;
    ParamChanges changes;
    changes.add(paramIdQ, {{0, 0.5}});
    whileLocked(p, [&] {
        p.plugin->mirrorSynced = 0;  // what every holder of the lock does
        intake(p, &changes, true);
        EXPECT_EQ(p.plugin->paramValues[1], 5.25f);
        EXPECT_EQ(p.plugin->paramMirror[1], 0.5f);
        EXPECT_TRUE(engineHolds(p.plugin->engine, 1000.0f, 0.5f));
        EXPECT_EQ(p.plugin->mirrorSynced, 0);
        EXPECT_EQ(p.plugin->syncLock, 1);  // the intake did not release what it never took
    });
    intake(p, nullptr, true);
    EXPECT_EQ(p.plugin->paramMirror[1], 5.25f);
    EXPECT_TRUE(engineHolds(p.plugin->engine, 1000.0f, 5.25f));
    EXPECT_EQ(p.plugin->mirrorSynced, 1);
}

TEST(Intake, CatchUpAfterGetState) {
    Processor p;
    ParamChanges changes;
    const double to800 = std::log(800.0 / 20.0) / parameterInData[0].logRange;
    changes.add(paramIdCutoff, {{0, to800}});
    const float v800 = static_cast<float>(paramStoredPlain(parameterInData[0], to800));
    std::vector<uint8_t> firstSave;
    // The intake runs while the lock is held; a real getState waits for the
    // lock, then saves the mirror as it was.
    std::thread saver;
    whileLocked(p, [&] {
        intake(p, &changes, true);
        saver = std::thread([&] { firstSave = proctest::saveState(p); });
    });
    saver.join();
    EXPECT_EQ(firstSave, proctest::stateBytes(1000.0f, 0.5f));
    EXPECT_EQ(p.plugin->mirrorSynced, 0);
    EXPECT_TRUE(engineHolds(p.plugin->engine, 1000.0f, 0.5f));

    intake(p, nullptr, true);
    EXPECT_EQ(p.plugin->paramMirror[0], v800);
    EXPECT_TRUE(engineHolds(p.plugin->engine, v800, 0.5f));
    EXPECT_EQ(proctest::saveState(p), proctest::stateBytes(v800, 0.5f));
}

TEST(Intake, LoadedStateGoesFirstThenTheBlocksChanges) {
    Processor p;
    ASSERT_EQ(proctest::loadState(p, 500.0f, 2.0f), kResultOk);
    EXPECT_EQ(p.plugin->paramValues[0], 1000.0f);  // untouched until the next intake
    EXPECT_EQ(p.plugin->mirrorLoaded, 1);
    ParamChanges changes;
    changes.add(paramIdQ, {{0, 0.0}});
    intake(p, &changes, true);
    EXPECT_EQ(p.plugin->paramValues[0], 500.0f);
    EXPECT_EQ(p.plugin->paramValues[1], 0.5f);  // the block's change, taken after the load
    EXPECT_EQ(p.plugin->paramMirror[1], 0.5f);
    EXPECT_TRUE(engineHolds(p.plugin->engine, 500.0f, 0.5f));
    EXPECT_EQ(p.plugin->mirrorLoaded, 0);
    EXPECT_EQ(p.plugin->mirrorSynced, 1);

    // Loaded values equal to the current ones are handed over all the same.
    ASSERT_EQ(proctest::loadState(p, 500.0f, 0.5f), kResultOk);
    engineSetParameter(&p.plugin->engine, engineParamCutoff, 1.0f);
    intake(p, nullptr, true);
    EXPECT_TRUE(engineHolds(p.plugin->engine, 500.0f, 0.5f));
}

TEST(Intake, ChangeDuringSetStateIsReplacedByTheLoadedState) {
    Processor p;
    ParamChanges changes;
    changes.add(paramIdQ, {{0, 2.5 / 9.5}});  // Q 3
    std::thread loader;
    tresult loaded = kResultFalse;
    whileLocked(p, [&] {
        intake(p, &changes, true);
        EXPECT_EQ(p.plugin->paramValues[1], 3.0f);
        EXPECT_TRUE(engineHolds(p.plugin->engine, 1000.0f, 0.5f));
        loader = std::thread([&] { loaded = proctest::loadState(p, 500.0f, 2.0f); });
    });
    loader.join();
    ASSERT_EQ(loaded, kResultOk);
    EXPECT_TRUE(engineHolds(p.plugin->engine, 1000.0f, 0.5f));
    intake(p, nullptr, true);
    EXPECT_EQ(p.plugin->paramValues[0], 500.0f);
    EXPECT_EQ(p.plugin->paramValues[1], 2.0f);
    EXPECT_TRUE(engineHolds(p.plugin->engine, 500.0f, 2.0f));
}

}  // namespace
