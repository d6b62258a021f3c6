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

Function::Function() : m(0), n(0), withRange(false) {
  memset(domain, 0, sizeof(domain));
  memset(range, 0, sizeof(range));
}

Function::~Function() {}

Function *Function::createFromObject(PdfObject *funcObj, int depth) {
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
    m = obj.arrayGetLength() / 2;
    good = m <= funcMaxInputs && readNumberPairs(&obj, m, domain);
  }
  obj.free();
  if (!good) return false;

  withRange = false;
  n = 0;
  dict->lookup("Range", &obj);
  if (obj.isArray()) {
    withRange = true;
    n = obj.arrayGetLength() / 2;
    good = n <= funcMaxOutputs && readNumberPairs(&obj, n, range);
  }
  obj.free();
  return good;
}

double Function::clipToDomain(double in, int i) {
  if (std::isnan(in) || in < domain[i][0]) return domain[i][0];
  if (in > domain[i][1]) return domain[i][1];
  return in;
}

double Function::clipToRange(double out, int j) {
  if (std::isnan(out) || out < range[j][0]) return range[j][0];
  if (out > range[j][1]) return range[j][1];
  return out;
}

//------------------------------------------------------------------------
// IdentityFunction
//------------------------------------------------------------------------

IdentityFunction::IdentityFunction() {
  m = funcMaxInputs;
  n = funcMaxOutputs;
  for (int i = 0; i < funcMaxInputs; ++i) {
    domain[i][0] = 0;
    domain[i][1] = 1;
  }
  withRange = false;
}

IdentityFunction::~IdentityFunction() {}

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
    : samples(nullptr), nSamples(0), sBuf(nullptr), ok(false) {
  memset(sampleSize, 0, sizeof(sampleSize));
  memset(encode, 0, sizeof(encode));
  memset(decode, 0, sizeof(decode));
  memset(inputMul, 0, sizeof(inputMul));
  memset(idxMul, 0, sizeof(idxMul));

  if (!readDomainAndRange(dict) || !withRange) return;
  if (m < 1 || m > 16 || n < 1) return;
  if (!funcObj->isStream()) return;

  ScopedPdfObject obj;
  bool good;

  // Size: every count at least 1, and the whole block bounded.
  dict->lookup("Size", &obj);
  good = obj.isArray() && obj.arrayGetLength() == m;
  long long total = n;
  for (int i = 0; good && i < m; ++i) {
    ScopedPdfObject elem;
    obj.arrayGet(i, &elem);
    if (elem.isInt() && elem.getInt() >= 1) {
      sampleSize[i] = elem.getInt();
      total *= sampleSize[i];
      if (total > maxSamples) good = false;
    } else {
      good = false;
    }
    elem.free();
  }
  obj.free();
  if (!good) return;
  idxMul[0] = n;
  for (int i = 1; i < m; ++i) idxMul[i] = idxMul[i - 1] * sampleSize[i - 1];
  nSamples = (int)total;

  dict->lookup("BitsPerSample", &obj);
  good = obj.isInt() && obj.getInt() >= 1 && obj.getInt() <= 32;
  int bits = good ? obj.getInt() : 0;
  obj.free();
  if (!good) return;
  double sampleMul = 1.0 / (std::ldexp(1.0, bits) - 1.0);

  dict->lookup("Encode", &obj);
  if (obj.isArray() && obj.arrayGetLength() == 2 * m) {
    good = readNumberPairs(&obj, m, encode);
  } else {
    for (int i = 0; i < m; ++i) {
      encode[i][0] = 0;
      encode[i][1] = sampleSize[i] - 1;
    }
  }
  obj.free();
  if (!good) return;

  // A domain of zero width maps every input onto the encode minimum.
  for (int i = 0; i < m; ++i) {
    double width = domain[i][1] - domain[i][0];
    inputMul[i] = width == 0 ? 0 : (encode[i][1] - encode[i][0]) / width;
    if (!std::isfinite(inputMul[i])) inputMul[i] = 0;
  }

  dict->lookup("Decode", &obj);
  if (obj.isArray() && obj.arrayGetLength() == 2 * n) {
    good = readNumberPairs(&obj, n, decode);
  } else {
    for (int j = 0; j < n; ++j) {
      decode[j][0] = range[j][0];
      decode[j][1] = range[j][1];
    }
  }
  obj.free();
  if (!good) return;

  samples = (double *)gAllocArray(nSamples, sizeof(double));
  sBuf = (double *)gAllocArray(1 << m, sizeof(double));

  // Samples past the end of the data read as 0.
  Stream *str = funcObj->getStream();
  str->reset();
  if (bits == 8 || bits == 16 || bits == 32) {
    int bytes = bits / 8;
    for (int i = 0; i < nSamples; ++i) {
      unsigned int v = 0;
      for (int b = 0; b < bytes; ++b) {
        int c = str->getChar();
        v = (v << 8) | (unsigned int)(c < 0 ? 0 : c);
      }
      samples[i] = v * sampleMul;
    }
  } else {
    unsigned long long buf = 0;
    int bufBits = 0;
    unsigned long long mask = (1ULL << bits) - 1;
    for (int i = 0; i < nSamples; ++i) {
      while (bufBits < bits) {
        int c = str->getChar();
        buf = (buf << 8) | (unsigned long long)(c < 0 ? 0 : c);
        bufBits += 8;
      }
      samples[i] = (double)((buf >> (bufBits - bits)) & mask) * sampleMul;
      bufBits -= bits;
    }
  }
  str->close();
  ok = true;
}

SampledFunction::SampledFunction(const SampledFunction &other) : Function(other) {
  memcpy(sampleSize, other.sampleSize, sizeof(sampleSize));
  memcpy(encode, other.encode, sizeof(encode));
  memcpy(decode, other.decode, sizeof(decode));
  memcpy(inputMul, other.inputMul, sizeof(inputMul));
  memcpy(idxMul, other.idxMul, sizeof(idxMul));
  nSamples = other.nSamples;
  ok = other.ok;
  samples = nullptr;
  sBuf = nullptr;
  if (other.samples) {
    samples = (double *)gAllocArray(nSamples, sizeof(double));
    memcpy(samples, other.samples, nSamples * sizeof(double));
  }
  if (other.sBuf) sBuf = (double *)gAllocArray(1 << m, sizeof(double));
}

SampledFunction::~SampledFunction() {
  gFree(samples);
  gFree(sBuf);
}

void SampledFunction::transform(const double *in, double *out) {
  int e[2][funcMaxInputs];
  double w[2][funcMaxInputs];

  for (int i = 0; i < m; ++i) {
    double v = std::isnan(in[i]) ? domain[i][0] : in[i];
    double x = (v - domain[i][0]) * inputMul[i] + encode[i][0];
    if (std::isnan(x) || x < 0) {
      x = 0;
    } else if (x > sampleSize[i] - 1) {
      x = sampleSize[i] - 1;
    }
    e[0][i] = (int)x;
    e[1][i] = e[0][i] + 1 < sampleSize[i] ? e[0][i] + 1 : e[0][i];
    w[1][i] = x - e[0][i];
    w[0][i] = 1 - w[1][i];
  }

  int nCorners = 1 << m;
  for (int j = 0; j < n; ++j) {
    for (int t = 0; t < nCorners; ++t) {
      int idx = j;
      for (int i = 0; i < m; ++i) idx += idxMul[i] * e[(t >> i) & 1][i];
      sBuf[t] = samples[idx];
    }
    for (int i = 0, size = nCorners; i < m; ++i, size >>= 1) {
      for (int t = 0; t < size; t += 2) {
        sBuf[t >> 1] = w[0][i] * sBuf[t] + w[1][i] * sBuf[t + 1];
      }
    }
    out[j] = clipToRange(decode[j][0] + sBuf[0] * (decode[j][1] - decode[j][0]), j);
  }
}

//------------------------------------------------------------------------
// ExponentialFunction
//------------------------------------------------------------------------

ExponentialFunction::ExponentialFunction(PdfObject *funcObj, PdfDictionary *dict)
    : e(1), ok(false) {
  (void)funcObj;
  memset(c0, 0, sizeof(c0));
  memset(c1, 0, sizeof(c1));

  if (!readDomainAndRange(dict) || m != 1) return;

  ScopedPdfObject obj, elem;
  bool good = true;

  dict->lookup("C0", &obj);
  if (obj.isArray()) {
    int len = obj.arrayGetLength();
    if ((withRange && len != n) || len > funcMaxOutputs) good = false;
    n = len;
    for (int j = 0; good && j < n; ++j) {
      obj.arrayGet(j, &elem);
      if (elem.isNum()) {
        c0[j] = elem.getNum();
      } else {
        good = false;
      }
      elem.free();
    }
  } else {
    if (withRange && n != 1) good = false;
    n = 1;
    c0[0] = 0;
  }
  obj.free();
  if (!good) return;

  dict->lookup("C1", &obj);
  if (obj.isArray()) {
    if (obj.arrayGetLength() != n) good = false;
    for (int j = 0; good && j < n; ++j) {
      obj.arrayGet(j, &elem);
      if (elem.isNum()) {
        c1[j] = elem.getNum();
      } else {
        good = false;
      }
      elem.free();
    }
  } else {
    if (n != 1) good = false;
    c1[0] = 1;
  }
  obj.free();
  if (!good) return;

  dict->lookup("N", &obj);
  good = obj.isNum();
  if (good) e = obj.getNum();
  obj.free();
  ok = good;
}

ExponentialFunction::~ExponentialFunction() {}

void ExponentialFunction::transform(const double *in, double *out) {
  double x = clipToDomain(in[0], 0);
  double t = std::pow(x, e);
  for (int j = 0; j < n; ++j) {
    double v = c0[j] + t * (c1[j] - c0[j]);
    if (withRange) {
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
    : k(0), funcs(nullptr), bounds(nullptr), encode(nullptr), scale(nullptr), ok(false) {
  (void)funcObj;
  if (!readDomainAndRange(dict) || m != 1) return;

  ScopedPdfObject obj, elem;
  dict->lookup("Functions", &obj);
  if (!obj.isArray() || obj.arrayGetLength() < 1) {
    obj.free();
    return;
  }
  int nFuncs = obj.arrayGetLength();
  funcs = (Function **)gAllocArray(nFuncs, sizeof(Function *));
  bounds = (double *)gAllocArray(nFuncs + 1, sizeof(double));
  encode = (double *)gAllocArray(2 * nFuncs, sizeof(double));
  scale = (double *)gAllocArray(nFuncs, sizeof(double));
  bool good = true;
  for (int i = 0; good && i < nFuncs; ++i) {
    obj.arrayGet(i, &elem);
    Function *func = Function::createFromObject(&elem, depth + 1);
    elem.free();
    if (!func) {
      good = false;
      break;
    }
    funcs[k++] = func;
    if (func->getInputSize() != 1 || func->getOutputSize() != funcs[0]->getOutputSize()) {
      good = false;
    }
  }
  obj.free();
  if (!good) return;

  dict->lookup("Bounds", &obj);
  good = obj.isArray() && obj.arrayGetLength() == k - 1;
  for (int i = 1; good && i < k; ++i) {
    obj.arrayGet(i - 1, &elem);
    if (elem.isNum()) {
      bounds[i] = elem.getNum();
    } else {
      good = false;
    }
    elem.free();
  }
  obj.free();
  if (!good) return;
  bounds[0] = domain[0][0];
  bounds[k] = domain[0][1];

  dict->lookup("Encode", &obj);
  good = obj.isArray() && obj.arrayGetLength() == 2 * k;
  for (int i = 0; good && i < 2 * k; ++i) {
    obj.arrayGet(i, &elem);
    if (elem.isNum()) {
      encode[i] = elem.getNum();
    } else {
      good = false;
    }
    elem.free();
  }
  obj.free();
  if (!good) return;

  for (int i = 0; i < k; ++i) {
    scale[i] = bounds[i + 1] == bounds[i]
                   ? 0
                   : (encode[2 * i + 1] - encode[2 * i]) / (bounds[i + 1] - bounds[i]);
  }
  // The outputs are the sub-functions' outputs; without /Range that is also
  // the count reported to callers.
  if (!withRange) n = funcs[0]->getOutputSize();
  ok = true;
}

StitchingFunction::StitchingFunction(const StitchingFunction &other) : Function(other) {
  k = other.k;
  ok = other.ok;
  funcs = nullptr;
  bounds = nullptr;
  encode = nullptr;
  scale = nullptr;
  if (!other.funcs) return;
  int cap = k > 0 ? k : 1;
  funcs = (Function **)gAllocArray(cap, sizeof(Function *));
  for (int i = 0; i < k; ++i) funcs[i] = other.funcs[i]->copy();
  bounds = (double *)gAllocArray(cap + 1, sizeof(double));
  memcpy(bounds, other.bounds, (cap + 1) * sizeof(double));
  encode = (double *)gAllocArray(2 * cap, sizeof(double));
  memcpy(encode, other.encode, 2 * cap * sizeof(double));
  scale = (double *)gAllocArray(cap, sizeof(double));
  memcpy(scale, other.scale, cap * sizeof(double));
}

StitchingFunction::~StitchingFunction() {
  for (int i = 0; i < k; ++i) delete funcs[i];
  gFree(funcs);
  gFree(bounds);
  gFree(encode);
  gFree(scale);
}

void StitchingFunction::transform(const double *in, double *out) {
  double x = clipToDomain(in[0], 0);
  int i = 0;
  while (i < k - 1 && !(x < bounds[i + 1])) ++i;
  double t = (x - bounds[i]) * scale[i] + encode[2 * i];
  funcs[i]->transform(&t, out);
}
