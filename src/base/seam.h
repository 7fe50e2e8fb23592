#pragma once

// Process-wide seams: code reaches the real thing through T::instance(); a test swaps in a fake
// for its own scope with ScopedOverride. T provides `static T* setInstance(T*)` returning the
// previous override (nullptr: the real one).
template <class T>
class ScopedOverride {
public:
    explicit ScopedOverride(T& fake) : previous_(T::setInstance(&fake)) {}
    ~ScopedOverride() { T::setInstance(previous_); }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    T* previous_;
};

// The storage behind T::instance()/T::setInstance() for a seam whose real object is `Real`.
template <class T, class Real>
class SeamSlot {
public:
    static T& get() {
        if (override_) return *override_;
        static Real real;
        return real;
    }
    static T* set(T* fake) {
        T* previous = override_;
        override_ = fake;
        return previous;
    }

private:
    static inline T* override_ = nullptr;
};
