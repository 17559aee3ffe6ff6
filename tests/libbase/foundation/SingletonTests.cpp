/*
 * Checks how component singletons and plain ones are created, shared between binaries and ended.
 * The fixture resets the runtime around each test and gathers warnings from the log. The tests ask
 * for instances, then step the runtime wherever a scene load or a destruction needs a frame to
 * take effect.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "SingletonProbe.h"
#include "platform/engine/Log.h"

using namespace Engine;

namespace {

struct Other : Qor::Utils::MonoSingleton<Other> {};
}  // namespace
QOR_CLASS_NAME(Other, "Other", "Other")

namespace {

class Singletons : public ::testing::Test {
  protected:
    void SetUp() override {
        Runtime::Get().Reset();
        // The handler captures the fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        Log::messageReceived().Add([this](const std::string& m, const std::string&, LogType t) {
            if (t == LogType::Warning) warnings.push_back(m);
        });
    }
    void TearDown() override {
        Log::messageReceived().Clear();
        Runtime::Get().Reset();
    }
    std::vector<std::string> warnings;
};

TEST_F(Singletons, FirstInstanceCreatesBootAndPlacesObjectsUnderIt) {
    // Without this check, a Boot object left over from before would hide whether Instance made it.
    ASSERT_FALSE(SceneObject::Find("Boot"));
    ProbeService* p = ProbeService::Instance();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->inits, 1);
    EXPECT_EQ(p->sceneObject()->name(), "ProbeService");
    SceneObject* boot = SceneObject::Find("Boot");
    ASSERT_TRUE(boot);
    EXPECT_EQ(p->sceneObject()->parent(), boot);
    EXPECT_TRUE(boot->IsPersistent());
    Other* o = Other::Instance();
    EXPECT_EQ(o->sceneObject()->parent(), boot) << "the second type reuses Boot";
    EXPECT_EQ(ProbeService::Instance(), p);
    Runtime::Get().LoadScene("Next");
    Runtime::Get().Step(0.016);
    EXPECT_EQ(ProbeService::Instance(), p) << "singletons survive scene loads";
}

TEST_F(Singletons, ComponentAlreadyInSceneIsTakenAsItIs) {
    auto* go = SceneObject::Create("Placed");
    auto* placed = go->AddComponent<ProbeService>();  // the creation hook registers it
    EXPECT_EQ(ProbeService::Instance(), placed);
    EXPECT_EQ(go->parent(), nullptr) << "not moved under Boot";
    EXPECT_FALSE(SceneObject::Find("Boot"));
}

TEST_F(Singletons, DuplicateIsWarnedAboutAndDestroyedAtFrameEnd) {
    ProbeService* first = ProbeService::Instance();
    auto* dupObj = SceneObject::Create("Dup");
    // Dup goes under Boot before the component is added, so the warning counts two children: the
    // first instance's object and Dup.
    dupObj->SetParent(SceneObject::Find("Boot"));
    auto* dup = dupObj->AddComponent<ProbeService>();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Destroy unused instances of ProbeService   Boot has/have 2 child(ren)");
    EXPECT_EQ(dup->inits, 1) << "the hook goes on to Init";
    Runtime::Get().Step(0.016);
    EXPECT_FALSE(SceneObject::Find("Dup"));
    EXPECT_EQ(ProbeService::Instance(), first);
}

TEST_F(Singletons, DestroySelfDisposesOnceAndClosesTheType) {
    ProbeService* p = ProbeService::Instance();
    // The Ref can report that its object is gone; the raw pointer cannot once the frame has ended.
    Ref<ProbeService> ref(p);
    p->DestroySelf();
    // Dispose has run inside DestroySelf, while p can still be read; the object itself goes with
    // the next step.
    EXPECT_EQ(p->disposes, 1);
    Runtime::Get().Step(0.016);
    EXPECT_FALSE(ref);
    EXPECT_EQ(ProbeService::Instance(), nullptr);
    EXPECT_FALSE(SceneObject::Find("ProbeService")) << "nothing is created again";
}

TEST_F(Singletons, PlainSingletonReleaseGivesAFreshInitialisedInstance) {
    ProbePlain* a = ProbePlain::Instance();
    EXPECT_EQ(ProbePlain::Instance(), a);
    ProbePlain::Release();
    ProbePlain* b = ProbePlain::Instance();
    // The first object still exists when b is made, so different addresses prove a new object.
    EXPECT_NE(a, b);
    EXPECT_EQ(b->inits, 1);
    EXPECT_EQ(a->inits, 1) << "the old instance stays usable";
}

TEST_F(Singletons, ConcurrentFirstCallsCreateOne) {
    // An instance left by an earlier test would let the threads skip the creation they are meant
    // to race for.
    ProbePlain::Release();
    std::vector<std::thread> ts;
    // The vector has its full size before any thread starts, so each thread writes its own slot
    // without a lock.
    std::vector<ProbePlain*> seen(8);
    for (int i = 0; i < 8; i++) ts.emplace_back([&, i] { seen[i] = ProbePlain::Instance(); });
    for (auto& t : ts) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(seen[0]->inits, 1);
}

TEST_F(Singletons, ModuleLoadedAtRunTimeSeesTheHostsInstances) {
    ProbeService* host = ProbeService::Instance();
    ProbePlain* plain = ProbePlain::Instance();
    // The host's instances exist before the module is loaded, so equal pointers show that the
    // module found them and made none of its own.
    void* lib = dlopen(PROBE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(lib) << dlerror();
    auto fromModule = reinterpret_cast<void* (*)()>(dlsym(lib, "ProbeServiceFromModule"));
    auto plainFromModule = reinterpret_cast<void* (*)()>(dlsym(lib, "ProbePlainFromModule"));
    ASSERT_TRUE(fromModule && plainFromModule);
    EXPECT_EQ(fromModule(), host);
    EXPECT_EQ(plainFromModule(), plain);
}

}  // namespace
