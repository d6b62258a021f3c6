/*
 * Builds PDF function objects from parsed objects and evaluates them. The factory picks a subclass
 * by /FunctionType, and the subclass constructor does the parsing: it returns at the first entry
 * it can't accept and settles ok_ last, so the factory deletes a half-read function instead of
 * handing it out. A stitching function calls the factory again for its parts, one level deeper.
 * The constructors here also work out multipliers and defaults in advance, so evaluation is plain
 * arithmetic on stored numbers.
 */
#include "content/Function.h"

#include <cmath>
#include <cstring>

#include "content/PostScriptFunction.h"
#include "pdf/PdfObject.h"
#include "stream/Stream.h"
#include "util/GMem.h"

//------------------------------------------------------------------------
// Function
//------------------------------------------------------------------------

Function::Function() : m_(0), n_(0), withRange_(false) {
  memset(domain_, 0, sizeof(domain_));
  memset(range_, 0, sizeof(range_));
}

Function::~Function() {}

Function *Function::createFromObject(PdfObject *funcObj, int depth) {
  // From the default start of 0, levels 0 to 8 are accepted. A null at the deepest level makes the
  // stitching function above it fail as well, and so on up to the outermost, which is how a
  // self-referring chain ends.
  if (depth > funcMaxDepth) return nullptr;

  PdfDictionary *dict;
  if (funcObj->isStream()) {
    dict = funcObj->getStream()->getDictionary();
  } else if (funcObj->isDict()) {
    dict = funcObj->getDict();
  } else if (funcObj->isName("Identity")) {
    return new IdentityFunction();
  } else {
    return nullptr;
  }
  if (!dict) return nullptr;

  ScopedPdfObject obj;
  dict->lookup("FunctionType", &obj);
  if (!obj.isInt()) {
    obj.free();
    return nullptr;
  }
  int funcType = obj.getInt();
  obj.free();

  Function *func;
  switch (funcType) {
    case 0:
      func = new SampledFunction(funcObj, dict);
      break;
    case 2:
      func = new ExponentialFunction(funcObj, dict);
      break;
    case 3:
      func = new StitchingFunction(funcObj, dict, depth);
      break;
    case 4:
      func = new PostScriptFunction(funcObj, dict);
      break;
    default:
      return nullptr;
  }
  // This delete runs on partly built objects, so a constructor must have its pointers null or
  // allocated, and its counts matching them, before any early return.
  if (!func->isOk()) {
    delete func;
    return nullptr;
  }
  return func;
}

// Reads 2 * count numbers of an array into pairs; false when an element is
// not a number.
static bool readNumberPairs(PdfObject *arr, int count, double (*pairs)[2]) {
  ScopedPdfObject elem;
  for (int i = 0; i < 2 * count; ++i) {
    arr->arrayGet(i, &elem);
    bool isNum = elem.isNum();
    // Even elements are minimums and odd ones maximums: element 5 lands in pairs[2][1]. Pairs read
    // before a bad element stay written, so callers must give up on false.
    if (isNum) pairs[i / 2][i % 2] = elem.getNum();
    elem.free();
    if (!isNum) return false;
  }
  return true;
}

bool Function::readDomainAndRange(PdfDictionary *dict) {
  ScopedPdfObject obj;
  bool good = false;
  dict->lookup("Domain", &obj);
  if (obj.isArray()) {
    m_ = obj.arrayGetLength() / 2;
    // The count is tested first because the pairs go into fixed arrays. Halving drops an odd
    // trailing number, and an empty array passes with m_ at 0, so the constructors check m_
    // themselves.
    good = m_ <= funcMaxInputs && readNumberPairs(&obj, m_, domain_);
  }
  obj.free();
  if (!good) return false;

  // A missing /Range is no failure: the result stays true with n_ at 0, and the subclass has to
  // take its output count from elsewhere or refuse.
  withRange_ = false;
  n_ = 0;
  dict->lookup("Range", &obj);
  if (obj.isArray()) {
    withRange_ = true;
    n_ = obj.arrayGetLength() / 2;
    good = n_ <= funcMaxOutputs && readNumberPairs(&obj, n_, range_);
  }
  obj.free();
  return good;
}

double Function::clipToDomain(double in, int i) {
  // NaN compares false with everything, so without its own test it would slip past both limits and
  // be returned.
  if (std::isnan(in) || in < domain_[i][0]) return domain_[i][0];
  if (in > domain_[i][1]) return domain_[i][1];
  return in;
}

double Function::clipToRange(double out, int j) {
  if (std::isnan(out) || out < range_[j][0]) return range_[j][0];
  if (out > range_[j][1]) return range_[j][1];
  return out;
}

//------------------------------------------------------------------------
// IdentityFunction
//------------------------------------------------------------------------

IdentityFunction::IdentityFunction() {
  m_ = funcMaxInputs;
  n_ = funcMaxOutputs;
  for (int i = 0; i < funcMaxInputs; ++i) {
    domain_[i][0] = 0;
    domain_[i][1] = 1;
  }
  withRange_ = false;
}

IdentityFunction::~IdentityFunction() {}

// Reads 32 inputs and writes 32 outputs however few the caller cares about, so both arrays need
// that many entries. The values are not clipped to the domain set above.
void IdentityFunction::transform(const double *in, double *out) {
  for (int i = 0; i < funcMaxOutputs; ++i) out[i] = in[i];
}

//------------------------------------------------------------------------
// SampledFunction
//------------------------------------------------------------------------

// The samples are read once, scaled to 0..1, and kept as doubles with the
// outputs interleaved: output j at grid point (e0, e1, ...) sits at
// j + sum(ei * idxMul[i]).  Evaluation gathers the 2^m corners of the grid
// cell around the input into sBuf and merges them one input at a time.

SampledFunction::SampledFunction(PdfObject *funcObj, PdfDictionary *dict)
    : samples_(nullptr), nSamples_(0), sBuf_(nullptr), ok_(false) {
  memset(sampleSize_, 0, sizeof(sampleSize_));
  memset(encode_, 0, sizeof(encode_));
  memset(decode_, 0, sizeof(decode_));
  memset(inputMul_, 0, sizeof(inputMul_));
  memset(idxMul_, 0, sizeof(idxMul_));

  // /Range is required here because it supplies the output count, the default decode and the
  // limits that transform clips to.
  if (!readDomainAndRange(dict) || !withRange_) return;
  // Evaluation gathers 2^m corners for each output, so 16 inputs already mean 65536 of them.
  if (m_ < 1 || m_ > 16 || n_ < 1) return;
  if (!funcObj->isStream()) return;

  ScopedPdfObject obj;
  bool good;

  // Size: every count at least 1, and the whole block bounded.
  dict->lookup("Size", &obj);
  good = obj.isArray() && obj.arrayGetLength() == m_;
  long long total = n_;
  for (int i = 0; good && i < m_; ++i) {
    ScopedPdfObject elem;
    obj.arrayGet(i, &elem);
    if (elem.isInt() && elem.getInt() >= 1) {
      sampleSize_[i] = elem.getInt();
      total *= sampleSize_[i];
      // Testing after each factor keeps the product from overflowing: total is at most 2^26 before
      // a multiplication and a size is below 2^31. The bound also lets idxMul_ and nSamples_ be
      // plain ints.
      if (total > maxSamples) good = false;
    } else {
      good = false;
    }
    elem.free();
  }
  obj.free();
  if (!good) return;
  // The first input varies fastest. With 3 outputs and sizes 4 and 5, idxMul_ is 3 and 12, so
  // output 1 at grid point (2, 3) is sample 1 + 6 + 36 = 43 of 60.
  idxMul_[0] = n_;
  for (int i = 1; i < m_; ++i) idxMul_[i] = idxMul_[i - 1] * sampleSize_[i - 1];
  nSamples_ = static_cast<int>(total);

  dict->lookup("BitsPerSample", &obj);
  good = obj.isInt() && obj.getInt() >= 1 && obj.getInt() <= 32;
  int bits = good ? obj.getInt() : 0;
  obj.free();
  if (!good) return;
  // The largest code maps to 1: for 8 bits the factor is 1/255. Computing the power as a double
  // also covers 32 bits, where an int shift would overflow.
  double sampleMul = 1.0 / (std::ldexp(1.0, bits) - 1.0);

  dict->lookup("Encode", &obj);
  if (obj.isArray() && obj.arrayGetLength() == 2 * m_) {
    good = readNumberPairs(&obj, m_, encode_);
  } else {
    for (int i = 0; i < m_; ++i) {
      // By default the domain spans the whole grid. With 5 samples over 0..1 the multiplier
      // becomes 4, and input 0.3 lands at grid position 1.2.
      encode_[i][0] = 0;
      encode_[i][1] = sampleSize_[i] - 1;
    }
  }
  obj.free();
  if (!good) return;

  // A domain of zero width maps every input onto the encode minimum.
  for (int i = 0; i < m_; ++i) {
    double width = domain_[i][1] - domain_[i][0];
    inputMul_[i] = width == 0 ? 0 : (encode_[i][1] - encode_[i][0]) / width;
    if (!std::isfinite(inputMul_[i])) inputMul_[i] = 0;
  }

  dict->lookup("Decode", &obj);
  if (obj.isArray() && obj.arrayGetLength() == 2 * n_) {
    good = readNumberPairs(&obj, n_, decode_);
  } else {
    for (int j = 0; j < n_; ++j) {
      decode_[j][0] = range_[j][0];
      decode_[j][1] = range_[j][1];
    }
  }
  obj.free();
  if (!good) return;

  samples_ = static_cast<double *>(gAllocArray(nSamples_, sizeof(double)));
  sBuf_ = static_cast<double *>(gAllocArray(1 << m_, sizeof(double)));

  // Samples past the end of the data read as 0.
  Stream *str = funcObj->getStream();
  str->reset();
  if (bits == 8 || bits == 16 || bits == 32) {
    int bytes = bits / 8;
    for (int i = 0; i < nSamples_; ++i) {
      unsigned int v = 0;
      for (int b = 0; b < bytes; ++b) {
        int c = str->getChar();
        v = (v << 8) | static_cast<unsigned int>(c < 0 ? 0 : c);
      }
      samples_[i] = v * sampleMul;
    }
  } else {
    // Other widths are unpacked from the high end of a bit buffer, with no padding between
    // samples. For 12 bits, bytes AB CD give the sample ABC and leave the 4 bits of D for the next
    // one. Bits already used stay in buf above bufBits, and the mask removes them.
    unsigned long long buf = 0;
    int bufBits = 0;
    unsigned long long mask = (1ULL << bits) - 1;
    for (int i = 0; i < nSamples_; ++i) {
      while (bufBits < bits) {
        int c = str->getChar();
        buf = (buf << 8) | static_cast<unsigned long long>(c < 0 ? 0 : c);
        bufBits += 8;
      }
      samples_[i] = static_cast<double>((buf >> (bufBits - bits)) & mask) * sampleMul;
      bufBits -= bits;
    }
  }
  str->close();
  ok_ = true;
}

SampledFunction::SampledFunction(const SampledFunction &other) : Function(other) {
  memcpy(sampleSize_, other.sampleSize_, sizeof(sampleSize_));
  memcpy(encode_, other.encode_, sizeof(encode_));
  memcpy(decode_, other.decode_, sizeof(decode_));
  memcpy(inputMul_, other.inputMul_, sizeof(inputMul_));
  memcpy(idxMul_, other.idxMul_, sizeof(idxMul_));
  nSamples_ = other.nSamples_;
  ok_ = other.ok_;
  samples_ = nullptr;
  sBuf_ = nullptr;
  if (other.samples_) {
    samples_ = static_cast<double *>(gAllocArray(nSamples_, sizeof(double)));
    memcpy(samples_, other.samples_, nSamples_ * sizeof(double));
  }
  // sBuf_ is scratch space that transform overwrites, so a copy gets its own buffer and the
  // contents are not carried over.
  if (other.sBuf_) sBuf_ = static_cast<double *>(gAllocArray(1 << m_, sizeof(double)));
}

SampledFunction::~SampledFunction() {
  gFree(samples_);
  gFree(sBuf_);
}

void SampledFunction::transform(const double *in, double *out) {
  int e[2][funcMaxInputs];
  double w[2][funcMaxInputs];

  for (int i = 0; i < m_; ++i) {
    double v = std::isnan(in[i]) ? domain_[i][0] : in[i];
    double x = (v - domain_[i][0]) * inputMul_[i] + encode_[i][0];
    // The clamp must come before the cast to int, as it keeps the indexes inside samples_. NaN can
    // still arise here, from an infinite input times a zero multiplier.
    if (std::isnan(x) || x < 0) {
      x = 0;
    } else if (x > sampleSize_[i] - 1) {
      x = sampleSize_[i] - 1;
    }
    e[0][i] = static_cast<int>(x);
    // At the last grid point both neighbours are the same sample, so nothing is read past the end;
    // this also covers a size of 1. Position 1.2 gives neighbours 1 and 2 with weights 0.8 and
    // 0.2.
    e[1][i] = e[0][i] + 1 < sampleSize_[i] ? e[0][i] + 1 : e[0][i];
    w[1][i] = x - e[0][i];
    w[0][i] = 1 - w[1][i];
  }

  int nCorners = 1 << m_;
  for (int j = 0; j < n_; ++j) {
    for (int t = 0; t < nCorners; ++t) {
      int idx = j;
      // Bit i of t chooses the lower or upper neighbour along input i.
      for (int i = 0; i < m_; ++i) idx += idxMul_[i] * e[(t >> i) & 1][i];
      sBuf_[t] = samples_[idx];
    }
    // Each pass merges pairs that differ only in the lowest bit, which removes input i and moves
    // the next input's bit down. For two inputs, corners 0..3 become 2 values and then 1. Working
    // in place is possible because slot t / 2 is written only after t and t + 1 are read.
    for (int i = 0, size = nCorners; i < m_; ++i, size >>= 1) {
      for (int t = 0; t < size; t += 2) {
        sBuf_[t >> 1] = w[0][i] * sBuf_[t] + w[1][i] * sBuf_[t + 1];
      }
    }
    out[j] = clipToRange(decode_[j][0] + sBuf_[0] * (decode_[j][1] - decode_[j][0]), j);
  }
}

//------------------------------------------------------------------------
// ExponentialFunction
//------------------------------------------------------------------------

ExponentialFunction::ExponentialFunction(PdfObject *funcObj, PdfDictionary *dict)
    : e_(1), ok_(false) {
  (void)funcObj;
  memset(c0_, 0, sizeof(c0_));
  memset(c1_, 0, sizeof(c1_));

  if (!readDomainAndRange(dict) || m_ != 1) return;

  ScopedPdfObject obj, elem;
  bool good = true;

  dict->lookup("C0", &obj);
  if (obj.isArray()) {
    int len = obj.arrayGetLength();
    // With a /Range the lengths must agree, since transform clips output j to range pair j.
    if ((withRange_ && len != n_) || len > funcMaxOutputs) good = false;
    n_ = len;
    for (int j = 0; good && j < n_; ++j) {
      obj.arrayGet(j, &elem);
      if (elem.isNum()) {
        c0_[j] = elem.getNum();
      } else {
        good = false;
      }
      elem.free();
    }
  } else {
    if (withRange_ && n_ != 1) good = false;
    n_ = 1;
    c0_[0] = 0;
  }
  obj.free();
  if (!good) return;

  dict->lookup("C1", &obj);
  if (obj.isArray()) {
    if (obj.arrayGetLength() != n_) good = false;
    for (int j = 0; good && j < n_; ++j) {
      obj.arrayGet(j, &elem);
      if (elem.isNum()) {
        c1_[j] = elem.getNum();
      } else {
        good = false;
      }
      elem.free();
    }
  } else {
    // The default for /C1 is a single 1, so leaving it out is accepted only for one output.
    if (n_ != 1) good = false;
    c1_[0] = 1;
  }
  obj.free();
  if (!good) return;

  dict->lookup("N", &obj);
  good = obj.isNum();
  if (good) e_ = obj.getNum();
  obj.free();
  ok_ = good;
}

ExponentialFunction::~ExponentialFunction() {}

void ExponentialFunction::transform(const double *in, double *out) {
  double x = clipToDomain(in[0], 0);
  // With /C0 0, /C1 0.5 and /N 2, input 0.5 gives t = 0.25 and an output of 0.125.
  double t = std::pow(x, e_);
  for (int j = 0; j < n_; ++j) {
    double v = c0_[j] + t * (c1_[j] - c0_[j]);
    if (withRange_) {
      v = clipToRange(v, j);
    } else if (!std::isfinite(v)) {
      // x < 0 with a fractional exponent, or 0 with a negative one.
      v = 0;
    }
    out[j] = v;
  }
}

//------------------------------------------------------------------------
// StitchingFunction
//------------------------------------------------------------------------

StitchingFunction::StitchingFunction(PdfObject *funcObj, PdfDictionary *dict, int depth)
    : k_(0), funcs_(nullptr), bounds_(nullptr), encode_(nullptr), scale_(nullptr), ok_(false) {
  (void)funcObj;
  if (!readDomainAndRange(dict) || m_ != 1) return;

  ScopedPdfObject obj, elem;
  dict->lookup("Functions", &obj);
  if (!obj.isArray() || obj.arrayGetLength() < 1) {
    obj.free();
    return;
  }
  int nFuncs = obj.arrayGetLength();
  funcs_ = static_cast<Function **>(gAllocArray(nFuncs, sizeof(Function *)));
  bounds_ = static_cast<double *>(gAllocArray(nFuncs + 1, sizeof(double)));
  encode_ = static_cast<double *>(gAllocArray(2 * nFuncs, sizeof(double)));
  scale_ = static_cast<double *>(gAllocArray(nFuncs, sizeof(double)));
  bool good = true;
  for (int i = 0; good && i < nFuncs; ++i) {
    obj.arrayGet(i, &elem);
    Function *func = Function::createFromObject(&elem, depth + 1);
    elem.free();
    if (!func) {
      good = false;
      break;
    }
    // The part is stored and counted before its sizes are checked, so that the destructor frees a
    // rejected one too.
    funcs_[k_++] = func;
    if (func->getInputSize() != 1 || func->getOutputSize() != funcs_[0]->getOutputSize()) {
      good = false;
    }
  }
  obj.free();
  if (!good) return;

  dict->lookup("Bounds", &obj);
  // /Bounds holds only the inner limits, one fewer than the parts; the domain ends are added
  // below, so that part i covers bounds_[i] to bounds_[i + 1].
  good = obj.isArray() && obj.arrayGetLength() == k_ - 1;
  for (int i = 1; good && i < k_; ++i) {
    obj.arrayGet(i - 1, &elem);
    if (elem.isNum()) {
      bounds_[i] = elem.getNum();
    } else {
      good = false;
    }
    elem.free();
  }
  obj.free();
  if (!good) return;
  bounds_[0] = domain_[0][0];
  bounds_[k_] = domain_[0][1];

  dict->lookup("Encode", &obj);
  good = obj.isArray() && obj.arrayGetLength() == 2 * k_;
  for (int i = 0; good && i < 2 * k_; ++i) {
    obj.arrayGet(i, &elem);
    if (elem.isNum()) {
      encode_[i] = elem.getNum();
    } else {
      good = false;
    }
    elem.free();
  }
  obj.free();
  if (!good) return;

  // A part of zero width gets scale 0, which avoids the division and sends its input to the start
  // of its encode pair.
  for (int i = 0; i < k_; ++i) {
    scale_[i] = bounds_[i + 1] == bounds_[i]
                    ? 0
                    : (encode_[2 * i + 1] - encode_[2 * i]) / (bounds_[i + 1] - bounds_[i]);
  }
  // The outputs are the sub-functions' outputs; without /Range that is also
  // the count reported to callers.
  if (!withRange_) n_ = funcs_[0]->getOutputSize();
  ok_ = true;
}

StitchingFunction::StitchingFunction(const StitchingFunction &other) : Function(other) {
  k_ = other.k_;
  ok_ = other.ok_;
  funcs_ = nullptr;
  bounds_ = nullptr;
  encode_ = nullptr;
  scale_ = nullptr;
  if (!other.funcs_) return;
  // A source that failed early may have arrays but no parts; cap then stays at 1, which its arrays
  // are still large enough for.
  int cap = k_ > 0 ? k_ : 1;
  funcs_ = static_cast<Function **>(gAllocArray(cap, sizeof(Function *)));
  for (int i = 0; i < k_; ++i) funcs_[i] = other.funcs_[i]->copy();
  bounds_ = static_cast<double *>(gAllocArray(cap + 1, sizeof(double)));
  memcpy(bounds_, other.bounds_, (cap + 1) * sizeof(double));
  encode_ = static_cast<double *>(gAllocArray(2 * cap, sizeof(double)));
  memcpy(encode_, other.encode_, 2 * cap * sizeof(double));
  scale_ = static_cast<double *>(gAllocArray(cap, sizeof(double)));
  memcpy(scale_, other.scale_, cap * sizeof(double));
}

StitchingFunction::~StitchingFunction() {
  for (int i = 0; i < k_; ++i) delete funcs_[i];
  gFree(funcs_);
  gFree(bounds_);
  gFree(encode_);
  gFree(scale_);
}

// An input equal to an inner bound belongs to the part above it, and the search stops at the last
// part, so the domain maximum has one too. With domain 0..1, bound 0.5 and encode 0 1 1 0, input
// 0.75 picks part 1, whose scale is -2, and t = 0.25 * -2 + 1 = 0.5.
void StitchingFunction::transform(const double *in, double *out) {
  double x = clipToDomain(in[0], 0);
  int i = 0;
  while (i < k_ - 1 && !(x < bounds_[i + 1])) ++i;
  double t = (x - bounds_[i]) * scale_[i] + encode_[2 * i];
  funcs_[i]->transform(&t, out);
}
