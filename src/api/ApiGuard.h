// The frame of every exported function: an unusable library (a failed load)
// answers the failure result at once, and an allocation failure inside the
// body, or a system resource that could not be had (a thread), becomes the
// failure result, with the out-of-memory code, instead of leaving the
// library.
#pragma once

#include <new>
#include <system_error>

#include "api/LibraryMain.h"
#include "util/GMem.h"

template <typename R, typename Body>
R runExport(R failure, Body &&body) {
  if (!libraryIsUsable()) return failure;
  try {
    return body();
  } catch (const GMemException &) {
  } catch (const std::bad_alloc &) {
  } catch (const std::system_error &) {
  }
  setErrorCode(ERROR_NOT_ENOUGH_MEMORY);
  return failure;
}
