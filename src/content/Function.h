// PDF functions: maps from m input values to n output values, used by
// shadings, Separation and DeviceN tint transforms, transfer functions and
// soft-mask backdrops.  A function object is the name /Identity, or a
// dictionary (or stream) with a /FunctionType:
//
//   << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>
//
// Every function is immutable once built; construction failures leave it not
// ok and Function::createFromObject deletes it.
#pragma once

class PdfObject;
class PdfDictionary;
class Stream;

constexpr int funcMaxInputs = 32;
constexpr int funcMaxOutputs = 32;

// How deeply functions may nest (a stitching function's sub-functions); a
// function that refers to itself fails at this depth.
constexpr int funcMaxDepth = 8;

class Function {
 public:
  Function();
  virtual ~Function();

  // A new function from a function object, or null when the object is not a
  // usable function.  depth counts the enclosing stitching functions.
  static Function *createFromObject(PdfObject *funcObj, int depth = 0);

  virtual Function *copy() = 0;
  // -1 identity, 0 sampled, 2 exponential, 3 stitching, 4 PostScript.
  virtual int getType() = 0;
  // in: getInputSize() values; out: room for getOutputSize() values (32 is
  // always enough).
  virtual void transform(const double *in, double *out) = 0;
  virtual bool isOk() = 0;

  // Reads /Domain and /Range; false when they are not acceptable.
  bool readDomainAndRange(PdfDictionary *dict);

  int getInputSize() { return m; }
  int getOutputSize() { return n; }
  double getDomainMin(int i) { return domain[i][0]; }
  double getDomainMax(int i) { return domain[i][1]; }
  double getRangeMin(int i) { return range[i][0]; }
  double getRangeMax(int i) { return range[i][1]; }
  bool hasRange() { return withRange; }

 protected:
  Function(const Function &other) = default;
  Function &operator=(const Function &) = delete;

  // in clipped to input i's domain; NaN becomes the domain minimum.
  double clipToDomain(double in, int i);
  // out clipped to output j's range; NaN becomes the range minimum.
  double clipToRange(double out, int j);

  int m, n;
  double domain[funcMaxInputs][2];
  double range[funcMaxOutputs][2];
  bool withRange;
};

// The name /Identity: 32 inputs copied to 32 outputs.
class IdentityFunction : public Function {
 public:
  IdentityFunction();
  ~IdentityFunction() override;
  Function *copy() override { return new IdentityFunction(); }
  int getType() override { return -1; }
  void transform(const double *in, double *out) override;
  bool isOk() override { return true; }
};

// FunctionType 0: a grid of samples interpolated multilinearly.
class SampledFunction : public Function {
 public:
  SampledFunction(PdfObject *funcObj, PdfDictionary *dict);
  ~SampledFunction() override;
  Function *copy() override { return new SampledFunction(*this); }
  int getType() override { return 0; }
  void transform(const double *in, double *out) override;
  bool isOk() override { return ok; }

  int getSampleSize(int i) { return sampleSize[i]; }
  double getEncodeMin(int i) { return encode[i][0]; }
  double getEncodeMax(int i) { return encode[i][1]; }
  double getDecodeMin(int i) { return decode[i][0]; }
  double getDecodeMax(int i) { return decode[i][1]; }
  const double *getSamples() { return samples; }
  int getSampleCount() { return nSamples; }

 private:
  SampledFunction(const SampledFunction &other);

  // The largest sample block accepted (outputs times grid points).
  static constexpr long long maxSamples = 1LL << 26;

  int sampleSize[funcMaxInputs];
  double encode[funcMaxInputs][2];
  double decode[funcMaxOutputs][2];
  double inputMul[funcMaxInputs];
  int idxMul[funcMaxInputs];
  double *samples;
  int nSamples;
  double *sBuf;
  bool ok;
};

// FunctionType 2: out = C0 + x^N (C1 - C0).
class ExponentialFunction : public Function {
 public:
  ExponentialFunction(PdfObject *funcObj, PdfDictionary *dict);
  ~ExponentialFunction() override;
  Function *copy() override { return new ExponentialFunction(*this); }
  int getType() override { return 2; }
  void transform(const double *in, double *out) override;
  bool isOk() override { return ok; }

  const double *getC0() { return c0; }
  const double *getC1() { return c1; }
  double getE() { return e; }

 private:
  ExponentialFunction(const ExponentialFunction &other) = default;

  double c0[funcMaxOutputs];
  double c1[funcMaxOutputs];
  double e;
  bool ok;
};

// FunctionType 3: k one-input sub-functions over consecutive parts of the
// domain.
class StitchingFunction : public Function {
 public:
  StitchingFunction(PdfObject *funcObj, PdfDictionary *dict, int depth = 0);
  ~StitchingFunction() override;
  Function *copy() override { return new StitchingFunction(*this); }
  int getType() override { return 3; }
  void transform(const double *in, double *out) override;
  bool isOk() override { return ok; }

  int getNumFuncs() { return k; }
  Function *getFunc(int i) { return funcs[i]; }
  const double *getBounds() { return bounds; }
  const double *getEncode() { return encode; }
  const double *getScale() { return scale; }

 private:
  StitchingFunction(const StitchingFunction &other);

  int k;
  Function **funcs;
  double *bounds;
  double *encode;
  double *scale;
  bool ok;
};
