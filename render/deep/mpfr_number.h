// An MPFR number that frees itself: the deep engine's one owner of MPFR
// storage, movable, not copyable (copy with Set).
#pragma once

#include <mpfr.h>

#include <utility>

class MpfrNumber {
public:
    explicit MpfrNumber(mpfr_prec_t precision) { mpfr_init2(v_, precision); }
    MpfrNumber(mpfr_srcptr x, mpfr_prec_t precision) {
        mpfr_init2(v_, precision);
        mpfr_set(v_, x, MPFR_RNDN);
    }
    ~MpfrNumber() {
        if (v_->_mpfr_d != nullptr) mpfr_clear(v_);
    }
    MpfrNumber(MpfrNumber&& o) noexcept {
        *v_ = *o.v_;
        o.v_->_mpfr_d = nullptr;
    }
    MpfrNumber& operator=(MpfrNumber&& o) noexcept {
        std::swap(*v_, *o.v_);
        return *this;
    }
    MpfrNumber(const MpfrNumber&) = delete;
    MpfrNumber& operator=(const MpfrNumber&) = delete;

    mpfr_ptr get() { return v_; }
    mpfr_srcptr get() const { return v_; }

private:
    mpfr_t v_;
};
