// DestroyWith<destroy>: a std::unique_ptr deleter that hands the pointer to
// a destroy function, for records made by a create function and released by
// its destroy function:
//
//   std::unique_ptr<SplashVectorPath, DestroyWith<SplashVectorPath::destroy>> path(
//       SplashVectorPath::create());
#pragma once

template <auto destroy>
struct DestroyWith {
  template <typename T>
  void operator()(T *p) const {
    destroy(p);
  }
};
