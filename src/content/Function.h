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

  int getInputSize() { return m_; }
  int getOutputSize() { return n_; }
  double getDomainMin(int i) { return domain_[i][0]; }
  double getDomainMax(int i) { return domain_[i][1]; }
  double getRangeMin(int i) { return range_[i][0]; }
  double getRangeMax(int i) { return range_[i][1]; }
  bool hasRange() { return withRange_; }

 protected:
  Function(const Function &other) = default;
  Function &operator=(const Function &) = delete;

  // in clipped to input i's domain; NaN becomes the domain minimum.
  double clipToDomain(double in, int i);
  // out clipped to output j's range; NaN becomes the range minimum.
  double clipToRange(double out, int j);

  int m_, n_;
  double domain_[funcMaxInputs][2];
  double range_[funcMaxOutputs][2];
  bool withRange_;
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
  bool isOk() override { return ok_; }

  int getSampleSize(int i) { return sampleSize_[i]; }
  double getEncodeMin(int i) { return encode_[i][0]; }
  double getEncodeMax(int i) { return encode_[i][1]; }
  double getDecodeMin(int i) { return decode_[i][0]; }
  double getDecodeMax(int i) { return decode_[i][1]; }
  const double *getSamples() { return samples_; }
  int getSampleCount() { return nSamples_; }

 private:
  SampledFunction(const SampledFunction &other);

  // The largest sample block accepted (outputs times grid points).
  static constexpr long long maxSamples = 1LL << 26;

  int sampleSize_[funcMaxInputs];
  double encode_[funcMaxInputs][2];
  double decode_[funcMaxOutputs][2];
  double inputMul_[funcMaxInputs];
  int idxMul_[funcMaxInputs];
  double *samples_;
  int nSamples_;
  double *sBuf_;
  bool ok_;
};

// FunctionType 2: out = C0 + x^N (C1 - C0).
class ExponentialFunction : public Function {
 public:
  ExponentialFunction(PdfObject *funcObj, PdfDictionary *dict);
  ~ExponentialFunction() override;
  Function *copy() override { return new ExponentialFunction(*this); }
  int getType() override { return 2; }
  void transform(const double *in, double *out) override;
  bool isOk() override { return ok_; }

  const double *getC0() { return c0_; }
  const double *getC1() { return c1_; }
  double getE() { return e_; }

 private:
  ExponentialFunction(const ExponentialFunction &other) = default;

  double c0_[funcMaxOutputs];
  double c1_[funcMaxOutputs];
  double e_;
  bool ok_;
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
  bool isOk() override { return ok_; }

  int getNumFuncs() { return k_; }
  Function *getFunc(int i) { return funcs_[i]; }
  const double *getBounds() { return bounds_; }
  const double *getEncode() { return encode_; }
  const double *getScale() { return scale_; }

 private:
  StitchingFunction(const StitchingFunction &other);

  int k_;
  Function **funcs_;
  double *bounds_;
  double *encode_;
  double *scale_;
  bool ok_;
};
