#pragma once
// One shared plain object per concrete class T (T derives from Singleton<T>). Creation is
// double-checked under a per-type lock, so concurrent first calls create one instance; reads of an
// existing instance take no lock. Release forgets the instance (without Dispose); objects that were
// handed out stay valid until the process ends.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Qor::Utils {

template <class T>
class Singleton {
  public:
    virtual ~Singleton() = default;
    virtual void Init() {}
    virtual void Dispose() = 0;

    static T* Instance() {
        T* p = m_instance.load(std::memory_order_acquire);
        if (p) return p;
        std::lock_guard lock(syslock);
        p = m_instance.load(std::memory_order_relaxed);
        if (!p) {
            auto owned = std::make_shared<T>();
            p = owned.get();
            Keep().push_back(std::move(owned));
            m_instance.store(p, std::memory_order_release);
            p->Init();
        }
        return p;
    }

    static void Release() { m_instance.store(nullptr, std::memory_order_release); }

  protected:
    Singleton() = default;

  private:
    static std::vector<std::shared_ptr<T>>& Keep() {
        static auto* v = new std::vector<std::shared_ptr<T>>();
        return *v;
    }
    static inline std::atomic<T*> m_instance{nullptr};
    static inline std::mutex syslock;
};

}  // namespace Qor::Utils
