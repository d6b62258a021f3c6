#include "postscript/PSProlog.h"

#include <cstring>

// The page state lives in a dictionary per page and per saved state: from
// Level 2 a new one of "_ds" entries at each "q"; at Level 1, whose
// dictionaries cannot grow, one of the 64 of "_st", into which "q" copies the
// twelve values named by "_ons".  Values a procedure keeps for itself are put
// into "PDF", so that a page's dictionary holds only the page state.  The
// fill colour is current while "_lf" is set, the stroke colour while "_ls"
// is; "fCol" and "sCol" make one current again when the other was set last.
const char *const PsPrologTable[] = {
    "/PDF 200 dict def", "PDF begin /_ds 15 def", "~1sn",
    "/_st [ 0 1 63 { _ds dict dup /_sti 4 -1 roll put } for ] def",
    "/_ons [ /_f /_s /_lf /_ls /_tm /_fs /_cs /_tre /_tri /_ws /_hs /_tcp ] def", "~123sn",
    // width height duplex: the paper, where the interpreter can set it.
    "/_su { /setpagedevice where { pop 5 dict begin /_dx exch def",
    "  /PageSize 3 1 roll 2 array astore def /ImagingBBox null def",
    "  /Policies 1 dict dup /PageSize 3 put def _dx { /Duplex true def } if",
    "  currentdict /_dx undef currentdict end setpagedevice } { pop pop pop } ifelse } def",
    // The text state and colour flags every page starts with.
    "/_spt { /_lf false def /_ls false def /_tm matrix def /_fs 0 def /_cs 0 def",
    "  /_tre 0 def /_tri 0 def /_ws 0 def /_hs 1 def /_tcp [] def } def", "~1n",
    "/_sp { _st 0 get begin /_f 0 def /_s 0 def _spt } def", "~1s",
    "/_sp { _st 0 get begin /_f { 0 0 0 1 setcmykcolor } def /_s { 0 0 0 1 setcmykcolor } def",
    "  _spt } def", "~23n",
    "/_sp { _ds dict begin /_fCS /DeviceGray def /_sCS /DeviceGray def /_fXf {} def",
    "  /_sXf {} def /_f [0] def /_s [0] def /_fO false def /_sO false def _spt } def", "~23s",
    "/_sp { _ds dict begin /_f { 0 0 0 1 setcmykcolor } def /_s { 0 0 0 1 setcmykcolor } def",
    "  /_fO false def /_sO false def _spt } def", "~123sn", "/_ep { end } def", "~23s",
    // Custom colours: [c m y k name], painted through a Separation space
    // over DeviceCMYK; defined where the interpreter lacks them.
    "/_ccs { PDF /_cc 3 -1 roll put",
    "  [ /Separation _cc 4 get dup type /stringtype eq { cvn } if /DeviceCMYK",
    "    [ /dup cvx _cc 0 get /mul cvx /exch cvx /dup cvx _cc 1 get /mul cvx /exch cvx",
    "      /dup cvx _cc 2 get /mul cvx /exch cvx _cc 3 get /mul cvx ] cvx ] } def",
    "/findcmykcustomcolor where { pop } { /findcmykcustomcolor { 5 array astore } def } ifelse",
    "/setcustomcolor where { pop }",
    "  { /setcustomcolor { exch _ccs setcolorspace setcolor } def } ifelse",
    "/customcolorimage where { pop } { /customcolorimage { _ccs setcolorspace",
    "  7 dict begin /DataSource exch def /ImageMatrix exch def /BitsPerComponent exch def",
    "  /Height exch def /Width exch def /ImageType 1 def /Decode [1 0] def",
    "  currentdict end image } def } ifelse", "~1n",
    "/g { dup /_f exch def setgray /_lf true def /_ls false def } def",
    "/G { dup /_s exch def setgray /_ls true def /_lf false def } def",
    "/fCol { _ls { _f setgray /_lf true def /_ls false def } if } def",
    "/sCol { _lf { _s setgray /_ls true def /_lf false def } if } def", "~123s",
    "/k { 4 copy [ 5 1 roll /setcmykcolor cvx ] cvx /_f exch def setcmykcolor",
    "  /_lf true def /_ls false def } def",
    "/K { 4 copy [ 5 1 roll /setcmykcolor cvx ] cvx /_s exch def setcmykcolor",
    "  /_ls true def /_lf false def } def", "~1s",
    "/fCol { _ls { _f /_lf true def /_ls false def } if } def",
    "/sCol { _lf { _s /_ls true def /_lf false def } if } def", "~23s",
    "/ck { 6 copy [ 7 1 roll /findcmykcustomcolor cvx /exch cvx /setcustomcolor cvx ] cvx",
    "  /_f exch def findcmykcustomcolor exch setcustomcolor /_lf true def /_ls false def } def",
    "/CK { 6 copy [ 7 1 roll /findcmykcustomcolor cvx /exch cvx /setcustomcolor cvx ] cvx",
    "  /_s exch def findcmykcustomcolor exch setcustomcolor /_ls true def /_lf false def } def",
    "/fCol { _ls { _f _fO setoverprint /_lf true def /_ls false def } if } def",
    "/sCol { _lf { _s _sO setoverprint /_ls true def /_lf false def } if } def", "~23n",
    "/cs { /_fXf exch def /_fCS exch def _fCS setcolorspace [ currentcolor ] /_f exch def",
    "  /_lf true def /_ls false def } def",
    "/CS { /_sXf exch def /_sCS exch def _sCS setcolorspace [ currentcolor ] /_s exch def",
    "  /_ls true def /_lf false def } def",
    "/sc { /_f exch def _ls { _fCS setcolorspace } if _f aload pop _fXf setcolor",
    "  /_lf true def /_ls false def } def",
    "/SC { /_s exch def _lf { _sCS setcolorspace } if _s aload pop _sXf setcolor",
    "  /_ls true def /_lf false def } def",
    "/fCol { _ls { _fCS setcolorspace _f aload pop _fXf setcolor _fO setoverprint",
    "  /_lf true def /_ls false def } if } def",
    "/sCol { _lf { _sCS setcolorspace _s aload pop _sXf setcolor _sO setoverprint",
    "  /_ls true def /_lf false def } if } def", "~23sn",
    "/op { /_fO exch def _ls not { _fO setoverprint } if } def",
    "/OP { /_sO exch def _ls { _sO setoverprint } if } def", "~123sn",
    // Fonts: new-name base-name x-scale y-scale encoding.
    "/_mf { PDF begin /_e exch def /_y exch def /_x exch def findfont dup length 1 add dict begin",
    "  { 1 index dup /FID eq exch dup /UniqueID eq exch /XUID eq or or",
    "    { pop pop } { def } ifelse } forall /Encoding _e def",
    "  /FontMatrix [_x 0 0 _y 0 0] FontMatrix matrix concatmatrix def",
    "  currentdict end definefont pop end } def",
    // The same with a fallback font for a printer that lacks the base:
    // new-name base-name fallback-name x-scale y-scale encoding.
    "/_mff { PDF begin /_e exch def /_y exch def /_x exch def",
    "  FontDirectory 2 index known { pop } { exch pop } ifelse _x _y _e end _mf } def",
    // new-name base-name writing-mode.
    "/_mfu { exch findfont dup length 1 add dict begin",
    "  { 1 index /FID ne { def } { pop pop } ifelse } forall /WMode exch def",
    "  currentdict end definefont pop } def", "~3sn", "/_mfc { 1 index /CIDFont resourcestatus",
    "  { pop pop 1 index /CIDFont findresource /CIDFontType known } { false } ifelse",
    "  { 0 eq { /Identity-H } { /Identity-V } ifelse exch 1 array astore composefont pop }",
    "  { _mfu } ifelse } def", "~1sn",
    "/q { gsave _ons { load } forall _sti 1 add dup 63 gt { pop 63 } if _st exch get begin",
    "  11 -1 0 { _ons exch get exch def } for } def", "/Q { end grestore } def", "~23sn",
    "/q { gsave _ds dict begin } def",
    "/Q { end grestore _ls { _sO } { _fO } ifelse setoverprint } def", "~123sn",
    "/cm { concat } def /d { setdash } def /i { setflat } def /j { setlinejoin } def",
    "/J { setlinecap } def /M { setmiterlimit } def /w { setlinewidth } def",
    "/m { moveto } def /l { lineto } def /c { curveto } def /h { closepath } def",
    "/n { newpath } def",
    "/re { 4 2 roll moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath } def",
    "/S { sCol stroke } def /Sf { fCol stroke } def /f { fCol fill } def /f* { fCol eofill } def",
    "/W { clip newpath } def /W* { eoclip newpath } def /Ws { strokepath clip newpath } def",
    // Text: the state, the font selection, and strings shown so that they
    // advance exactly as far as the document's widths say.
    "/Tc { /_cs exch def } def /Tr { /_tre exch def } def /Ts { /_tri exch def } def",
    "/Tw { /_ws exch def } def /Tz { /_hs exch def } def /Tm { /_tm exch def } def",
    "/Tf { /_fs exch def [ _fs _hs mul 0 0 _fs 0 0 ] _tm matrix concatmatrix",
    "  dup 4 0 put dup 5 0 put exch findfont exch makefont setfont } def",
    "/Td { _tm transform moveto } def",
    // string procedure: the procedure once per character, with its bytes.
    "/cshow2 { currentfont /FontType get 0 eq { 2 } { 1 } ifelse 3 -1 roll",
    "  0 2 index 2 index length 1 sub { 1 index exch 2 index length 1 index sub",
    "    4 index 2 copy gt { exch } if pop getinterval 3 index exec } for pop pop pop } def",
    // cx cy char ax ay string: the character path with awidthshow's spacing.
    "/awcp { PDF begin /_as exch def /_ay exch def /_ax exch def /_ac exch def /_cy exch def",
    "  /_cx exch def _as { dup false charpath _ax _ay rmoveto",
    "    dup length 2 eq { dup 0 get 256 mul exch 1 get add } { 0 get } ifelse",
    "    _ac eq { _cx _cy rmoveto } if } cshow2 end } def", "/Tj { 1 index length exch Tj16 } def",
    "/Tj16 { 2 index stringwidth _tm idtransform pop sub exch dup 0 eq { pop pop 0 } { div } "
    "ifelse",
    "  _cs _hs mul add 0 _tm dtransform _ws _hs mul 0 _tm dtransform 32 6 -3 roll 3 -1 roll",
    "  Tj1 } def",
    "/Tj16V { 2 index stringwidth _tm idtransform exch pop sub exch dup 0 eq { pop pop 0 }",
    "  { div } ifelse _cs add 0 exch _tm dtransform 0 _ws _tm dtransform 32 6 -3 roll",
    "  3 -1 roll Tj1 } def",
    // A string where no point is current (a paint ended the path) starts
    // at the text line's origin.
    "/Tj1 { { currentpoint pop pop } stopped { 0 0 _tm transform moveto } if",
    "  6 array astore PDF /_ja 3 -1 roll put 0 _tri _tm dtransform rmoveto",
    "  currentpoint PDF /_jy 3 -1 roll put PDF /_jx 3 -1 roll put",
    "  _tre 4 and 0 ne { /_tcp [ _tcp aload pop [ currentfont /setfont cvx _jx _jy /moveto cvx",
    "    _ja aload pop /awcp cvx ] cvx ] def } if",
    "  _tre 1 and 0 eq { fCol _ja aload pop awidthshow } if",
    "  _tre 3 and dup 1 eq exch 2 eq or { newpath _jx _jy moveto _ja aload pop awcp currentpoint",
    "    currentfont /FontType get 3 eq { fCol } { sCol } ifelse stroke moveto } if",
    "  _tre 3 and 3 eq { newpath _jx _jy moveto _ja aload pop awcp currentpoint newpath moveto }",
    "  if 0 _tri neg _tm dtransform rmoveto } def",
    // Shifts of TJ: thousandths of the font size, scaled horizontally.
    "/TJm { _fs abs mul _hs mul 1000 div neg 0 _tm dtransform rmoveto } def",
    "/TJmV { _fs abs mul 1000 div neg 0 exch _tm dtransform rmoveto } def",
    "/Tclip { _tcp { exec } forall clip newpath /_tcp [] def } def",
    // A font program leaves the operand and dictionary stacks as it found
    // them (the opening test of many fonts leaves a flag that their own
    // trailer, not copied, would take).  From Level 2 it is read as a
    // sub-file under "stopped": a damaged one leaves nothing on the stacks
    // and its remaining text unread.
    "/_fb { PDF /_os count 2 sub put PDF /_dd countdictstack put } def",
    "/_po { count _os sub dup 0 gt { { pop } repeat } { pop } ifelse } def",
    "/_fe { _po countdictstack _dd sub dup 0 gt { { end } repeat } { pop } ifelse } def",
    "/_fsf { PDF /_ff 3 -1 roll put _fb _ff cvx stopped pop _fe { _ff flushfile } stopped pop }",
    "  def", "/_fx { currentfile 0 (%TaviEndFont) /SubFileDecode filter _fsf } def",
    // Images.  In-line data read from the file end at the line "%-EOD-",
    // which the skip after the operator looks for; lines too long for its
    // buffer are read in pieces.  The operator runs under "stopped": stored
    // data that the interpreter's decode filter cannot read end the image,
    // not the job, and what they leave on the stack is dropped.
    "/_eod { { { currentfile 100 string readline } stopped { pop pop (x) true } if",
    "  not { pop exit } if (%-EOD-) eq { exit } if } loop } def",
    "/_ie { PDF /_os count 4 sub put stopped { _po } if _eod } def",
    // Level 1: hex rows read into a string of one row, or taken from an
    // array of strings and an index that lie under the operands.
    "/_rh { /currentfile load exch /readhexstring load /pop load 4 array astore cvx } def",
    "/_ar { 2 copy get exch 1 add exch } def", "/_im1a { { _ar } image pop pop } def",
    "/_im1sa { { _ar } false 4 colorimage pop pop } def",
    // x y w h: a rectangle of a mask clip added to the path.
    "/_rp { 4 2 roll moveto exch dup 0 rlineto exch 0 exch rlineto neg 0 rlineto closepath } def",
    "~1sn", "/pdfImM1 { fCol 3 index 7 add 8 idiv string _rh imagemask } def",
    "/pdfImM1a { fCol { _ar } imagemask pop pop } def", "~1n",
    "/_im1 { 3 index string _rh image } def", "~1s",
    "/_im1s { 3 index 4 { dup string _rh exch } repeat pop true 4 colorimage } def", "~23sn",
    "/_imb { { image } _ie } def /_im { { image } _ie } def",
    "/_imm { fCol { imagemask } _ie } def",
    // The rectangles of a mask clip: stored into an array, then clipped to
    // in the image's unit square.
    "/pr { 2 index 2 index 3 -1 roll putinterval 4 add } def",
    "/pdfImClip { gsave PDF /_ch 3 -1 roll put PDF /_cw 3 -1 roll put",
    "  [ exch aload length dup PDF /_cn 3 -1 roll put 4 idiv { 4 -1 roll _cw div",
    "    4 -1 roll _ch div 4 -1 roll _cw div 4 -1 roll _ch div _cn 4 roll } repeat ] rectclip } "
    "def",
    "/pdfImClipEnd { grestore } def", "~23s", "/_ims { exch _ccs setcolorspace { image } _ie } def",
    // Shadings by subdivision (written by PSOutputDevShading.cc): colour
    // difference threshold 0.004; leaves set their colour with "_shc":
    // CMYK at the separation levels (where "_shk" is true), else the
    // components through the transform "_shx" in the colour space the
    // shading's block set; scratch values live in "_shd".
    "~23sn", "/_shd 16 dict def",
    "/_shc { aload pop _shk { setcmykcolor } { _shx setcolor } ifelse } def",
    "/colordelta { false 0 1 n 1 sub { dup 4 index exch get 3 index 3 2 roll get sub abs",
    "  0.004 gt { pop true } if } for exch pop exch pop } def",
    "/funcCol { func n array astore } def", "/funcSH { dup 0 eq { true } { dup 6 ge { false } {",
    "  4 index 4 index funcCol 5 index 3 index funcCol 1 index exch colordelta",
    "  4 index 6 index funcCol 2 index colordelta or",
    "  4 index 4 index funcCol 2 index colordelta or exch pop } ifelse } ifelse",
    "  { 4 index 3 index add 0.5 mul 4 index 3 index add 0.5 mul",
    "    6 index 6 index 3 index 3 index 6 index 1 add funcSH",
    "    1 index 6 index 6 index 3 index 6 index 1 add funcSH",
    "    6 index 1 index 3 index 6 index 6 index 1 add funcSH",
    "    1 index 1 index 6 index 6 index 6 index 1 add funcSH 7 { pop } repeat }",
    "  { pop 3 index 2 index add 0.5 mul 3 index 2 index add 0.5 mul funcCol _shc",
    "    _shd begin /_y1 exch def /_x1 exch def /_y0 exch def /_x0 exch def",
    "    gsave mat concat _x0 _y0 moveto _x1 _y0 lineto _x1 _y1 lineto _x0 _y1 lineto",
    "    closepath fill grestore end } ifelse } def",
    "/axialCol { dup 0 lt { pop t0 } { dup 1 gt { pop t1 } { dt mul t0 add } ifelse } ifelse",
    "  func n array astore } def",
    // The band between the perpendiculars at ta and tb, long enough to
    // cross the clip box wherever it lies.
    "/_axb { _shd begin /_tb exch def /_ta exch def",
    "  /_l xMax xMin sub abs yMax yMin sub abs add x0 xMin sub abs add y0 yMin sub abs add",
    "  dx abs add dy abs add dx dx mul dy dy mul add sqrt div def",
    "  /_px dy neg _l mul def /_py dx _l mul def",
    "  x0 dx _ta mul add _px add y0 dy _ta mul add _py add moveto",
    "  x0 dx _tb mul add _px add y0 dy _tb mul add _py add lineto",
    "  x0 dx _tb mul add _px sub y0 dy _tb mul add _py sub lineto",
    "  x0 dx _ta mul add _px sub y0 dy _ta mul add _py sub lineto closepath fill end } def",
    "/axialSH { dup 0 eq { true } { dup 8 ge { false } {",
    "  2 index axialCol 2 index axialCol colordelta } ifelse } ifelse",
    "  { 2 index 2 index add 0.5 mul 3 index 1 index 3 index 1 add axialSH",
    "    dup 3 index 3 index 1 add axialSH pop pop pop pop }",
    "  { pop 2 copy add 0.5 mul axialCol _shc _axb } ifelse } def",
    "/radialCol { t0 t1 2 copy gt { exch } if 3 1 roll 2 copy lt { exch } if pop",
    "  2 copy gt { exch } if pop func n array astore } def",
    // The circle at parameter s: x y r, the radius at least 0.
    "/_rc { dup dx mul x0 add exch dup dy mul y0 add exch dr mul r0 add",
    "  dup 0 lt { pop 0 } if } def", "/_rcm { _rc 3 copy 3 -1 roll add exch moveto } def",
    "/_rb { _shd begin /_sb exch def /_sa exch def encl",
    "  { _sa _rcm 0 360 arc closepath _sb _rcm 0 360 arc closepath eofill }",
    "  { _sa _rc a1 a2 arc _sb _rc a2 a1 arcn closepath fill",
    "    _sa _rc a2 a1 360 add arc _sb _rc a1 360 add a2 arcn closepath fill } ifelse end } def",
    "/radialSH { dup 0 eq { true } { dup 8 ge { false } {",
    "  2 index dt mul t0 add radialCol 2 index dt mul t0 add radialCol colordelta }",
    "  ifelse } ifelse", "  { 2 index 2 index add 0.5 mul 3 index 1 index 3 index 1 add radialSH",
    "    dup 3 index 3 index 1 add radialSH pop pop pop pop }",
    "  { pop 2 copy add 0.5 mul dt mul t0 add radialCol _shc _rb } ifelse } def", "~123sn", "end",
    nullptr};

const char *const PsIdentityCMapLines[] = {"/CIDInit /ProcSet findresource begin",
                                           "10 dict begin",
                                           "  begincmap",
                                           "  /CIDSystemInfo 3 dict dup begin",
                                           "    /Registry (Adobe) def",
                                           "    /Ordering (Identity) def",
                                           "    /Supplement 0 def",
                                           "  end def",
                                           "  /CMapName /Identity-H def",
                                           "  /CMapVersion 1.000 def",
                                           "  /CMapType 1 def",
                                           "  1 begincodespacerange",
                                           "  <0000> <ffff>",
                                           "  endcodespacerange",
                                           "  0 usefont",
                                           "  1 begincidrange",
                                           "  <0000> <ffff> 0",
                                           "  endcidrange",
                                           "  endcmap",
                                           "  currentdict CMapName exch /CMap defineresource pop",
                                           "end",
                                           "10 dict begin",
                                           "  begincmap",
                                           "  /CIDSystemInfo 3 dict dup begin",
                                           "    /Registry (Adobe) def",
                                           "    /Ordering (Identity) def",
                                           "    /Supplement 0 def",
                                           "  end def",
                                           "  /CMapName /Identity-V def",
                                           "  /CMapVersion 1.000 def",
                                           "  /CMapType 1 def",
                                           "  /WMode 1 def",
                                           "  1 begincodespacerange",
                                           "  <0000> <ffff>",
                                           "  endcodespacerange",
                                           "  0 usefont",
                                           "  1 begincidrange",
                                           "  <0000> <ffff> 0",
                                           "  endcidrange",
                                           "  endcmap",
                                           "  currentdict CMapName exch /CMap defineresource pop",
                                           "end",
                                           "end",
                                           nullptr};

bool psPrologConditionHolds(const char *condition, int levelCode) {
  const char level = levelCode >= 4 ? '3' : levelCode >= 2 ? '2' : '1';
  const char kind = levelCode % 2 == 1 ? 's' : 'n';
  return std::strchr(condition, level) != nullptr && std::strchr(condition, kind) != nullptr;
}
