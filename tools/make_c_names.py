#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes common/c_names.inc, the names that no C array or GNU-assembler
symbol of the programs may take (common/coef_form.cpp gives such a name a
"_" at its end):

  - the keywords of C (up to C23) and C++ (up to C++20);
  - the identifiers of the C17 library summary (its Annex B): the
    functions, types and macros of the standard headers; those with a
    width N (intN_t, INTN_MAX, PRIdLEASTN, ...) are patterns that
    coef_form.cpp matches itself, for any decimal N;
  - the names that <math.h>, <stddef.h>, <stdint.h> and <complex.h>
    declare (functions, variables, types, tags, enumeration constants,
    namespaces and using-declarations) or define as macros, in the default
    modes of glibc (gcc, g++) and of MinGW-w64 (x86_64-w64-mingw32-gcc-posix
    and -g++-posix), as this machine's compilers see them;
  - main, std and nullptr_t;
  - the macros that GCC, Clang and MinGW predefine without a leading
    underscore: those that this machine's gcc, g++, clang, clang++ and
    MinGW compilers define, and those of the other targets GCC and Clang
    have (linux, unix, i386, mips, sparc, sun, vax, PPC, powerpc, WIN32,
    WIN64, WINNT).

Names that begin with "_" are left out: no name that the programs make
begins with one.  The table is sorted as strcmp orders it.

Before it writes anything the tool proves that the list misses no name of
the headers that clashes: every identifier of their preprocessed text that
the list leaves out names an array in one file beside the four headers,
and that file compiles as C (gcc, MinGW gcc) and as C++ (g++, MinGW g++),
warnings as errors.  A compiler that is missing ends the tool with an
error: nothing is written from a part of the sources.

Run it from the project's root and review the difference:
    python3 tools/make_c_names.py > common/c_names.inc
"""
import os
import re
import subprocess
import sys
import tempfile

HEADERS = ['math.h', 'stddef.h', 'stdint.h', 'complex.h']

# (compiler, language): each sees the headers in its default mode.
HEADER_COMPILERS = [('gcc', 'c'), ('g++', 'c++'), ('x86_64-w64-mingw32-gcc-posix', 'c'),
                    ('x86_64-w64-mingw32-g++-posix', 'c++')]
# Compilers whose predefined macros count too, without the headers.
PREDEFINING_COMPILERS = [('clang', 'c'), ('clang++', 'c++')]

# The keywords of C17 and C23 (without those that begin with "_") and of
# C++20, the alternative tokens included.
KEYWORDS = '''
    alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t class
    compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype
    default delete do double dynamic_cast else enum explicit export extern false float for friend goto if inline
    int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public register
    reinterpret_cast requires restrict return short signed sizeof static static_assert static_cast struct switch
    template this thread_local throw true try typedef typeid typename typeof typeof_unqual union unsigned using
    virtual void volatile wchar_t while xor xor_eq
'''

# The C17 library summary (Annex B), header by header, without the names
# that begin with "_" and without those with a width N, which are patterns
# (coef_form.cpp).  The bounds-checking interfaces (Annex K) are in it too.
LIBRARY_SUMMARY = {
    'assert.h': 'NDEBUG static_assert assert',
    'complex.h': '''
        complex imaginary I CMPLX CMPLXF CMPLXL CX_LIMITED_RANGE
        cacos cacosf cacosl casin casinf casinl catan catanf catanl ccos ccosf ccosl csin csinf csinl ctan ctanf
        ctanl cacosh cacoshf cacoshl casinh casinhf casinhl catanh catanhf catanhl ccosh ccoshf ccoshl csinh
        csinhf csinhl ctanh ctanhf ctanhl cexp cexpf cexpl clog clogf clogl cabs cabsf cabsl cpow cpowf cpowl
        csqrt csqrtf csqrtl carg cargf cargl cimag cimagf cimagl conj conjf conjl cproj cprojf cprojl creal
        crealf creall''',
    'ctype.h': '''
        isalnum isalpha isblank iscntrl isdigit isgraph islower isprint ispunct isspace isupper isxdigit tolower
        toupper''',
    'errno.h': 'EDOM EILSEQ ERANGE errno errno_t',
    'fenv.h': '''
        fenv_t fexcept_t FE_DIVBYZERO FE_INEXACT FE_INVALID FE_OVERFLOW FE_UNDERFLOW FE_ALL_EXCEPT FE_DOWNWARD
        FE_TONEAREST FE_TOWARDZERO FE_UPWARD FE_DFL_ENV FENV_ACCESS
        feclearexcept fegetexceptflag feraiseexcept fesetexceptflag fetestexcept fegetround fesetround fegetenv
        feholdexcept fesetenv feupdateenv''',
    'float.h': '''
        FLT_ROUNDS FLT_EVAL_METHOD FLT_HAS_SUBNORM DBL_HAS_SUBNORM LDBL_HAS_SUBNORM FLT_RADIX FLT_MANT_DIG
        DBL_MANT_DIG LDBL_MANT_DIG FLT_DECIMAL_DIG DBL_DECIMAL_DIG LDBL_DECIMAL_DIG DECIMAL_DIG FLT_DIG DBL_DIG
        LDBL_DIG FLT_MIN_EXP DBL_MIN_EXP LDBL_MIN_EXP FLT_MIN_10_EXP DBL_MIN_10_EXP LDBL_MIN_10_EXP FLT_MAX_EXP
        DBL_MAX_EXP LDBL_MAX_EXP FLT_MAX_10_EXP DBL_MAX_10_EXP LDBL_MAX_10_EXP FLT_MAX DBL_MAX LDBL_MAX
        FLT_EPSILON DBL_EPSILON LDBL_EPSILON FLT_MIN DBL_MIN LDBL_MIN FLT_TRUE_MIN DBL_TRUE_MIN LDBL_TRUE_MIN''',
    'inttypes.h': '''
        imaxdiv_t PRIdMAX PRIiMAX PRIoMAX PRIuMAX PRIxMAX PRIXMAX PRIdPTR PRIiPTR PRIoPTR PRIuPTR PRIxPTR PRIXPTR
        SCNdMAX SCNiMAX SCNoMAX SCNuMAX SCNxMAX SCNdPTR SCNiPTR SCNoPTR SCNuPTR SCNxPTR
        imaxabs imaxdiv strtoimax strtoumax wcstoimax wcstoumax''',
    'iso646.h': 'and and_eq bitand bitor compl not not_eq or or_eq xor xor_eq',
    'limits.h': '''
        CHAR_BIT SCHAR_MIN SCHAR_MAX UCHAR_MAX CHAR_MIN CHAR_MAX MB_LEN_MAX SHRT_MIN SHRT_MAX USHRT_MAX INT_MIN
        INT_MAX UINT_MAX LONG_MIN LONG_MAX ULONG_MAX LLONG_MIN LLONG_MAX ULLONG_MAX''',
    'locale.h': 'lconv NULL LC_ALL LC_COLLATE LC_CTYPE LC_MONETARY LC_NUMERIC LC_TIME setlocale localeconv',
    'math.h': '''
        float_t double_t HUGE_VAL HUGE_VALF HUGE_VALL INFINITY NAN FP_INFINITE FP_NAN FP_NORMAL FP_SUBNORMAL
        FP_ZERO FP_FAST_FMA FP_FAST_FMAF FP_FAST_FMAL FP_ILOGB0 FP_ILOGBNAN MATH_ERRNO MATH_ERREXCEPT
        math_errhandling FP_CONTRACT fpclassify isfinite isinf isnan isnormal signbit
        acos acosf acosl asin asinf asinl atan atanf atanl atan2 atan2f atan2l cos cosf cosl sin sinf sinl tan
        tanf tanl acosh acoshf acoshl asinh asinhf asinhl atanh atanhf atanhl cosh coshf coshl sinh sinhf sinhl
        tanh tanhf tanhl exp expf expl exp2 exp2f exp2l expm1 expm1f expm1l frexp frexpf frexpl ilogb ilogbf
        ilogbl ldexp ldexpf ldexpl log logf logl log10 log10f log10l log1p log1pf log1pl log2 log2f log2l logb
        logbf logbl modf modff modfl scalbn scalbnf scalbnl scalbln scalblnf scalblnl cbrt cbrtf cbrtl fabs fabsf
        fabsl hypot hypotf hypotl pow powf powl sqrt sqrtf sqrtl erf erff erfl erfc erfcf erfcl lgamma lgammaf
        lgammal tgamma tgammaf tgammal ceil ceilf ceill floor floorf floorl nearbyint nearbyintf nearbyintl rint
        rintf rintl lrint lrintf lrintl llrint llrintf llrintl round roundf roundl lround lroundf lroundl llround
        llroundf llroundl trunc truncf truncl fmod fmodf fmodl remainder remainderf remainderl remquo remquof
        remquol copysign copysignf copysignl nan nanf nanl nextafter nextafterf nextafterl nexttoward
        nexttowardf nexttowardl fdim fdimf fdiml fmax fmaxf fmaxl fmin fminf fminl fma fmaf fmal isgreater
        isgreaterequal isless islessequal islessgreater isunordered''',
    'setjmp.h': 'jmp_buf setjmp longjmp',
    'signal.h': 'sig_atomic_t SIG_DFL SIG_ERR SIG_IGN SIGABRT SIGFPE SIGILL SIGINT SIGSEGV SIGTERM signal raise',
    'stdalign.h': 'alignas alignof',
    'stdarg.h': 'va_list va_arg va_copy va_end va_start',
    'stdatomic.h': '''
        ATOMIC_BOOL_LOCK_FREE ATOMIC_CHAR_LOCK_FREE ATOMIC_CHAR16_T_LOCK_FREE ATOMIC_CHAR32_T_LOCK_FREE
        ATOMIC_WCHAR_T_LOCK_FREE ATOMIC_SHORT_LOCK_FREE ATOMIC_INT_LOCK_FREE ATOMIC_LONG_LOCK_FREE
        ATOMIC_LLONG_LOCK_FREE ATOMIC_POINTER_LOCK_FREE ATOMIC_FLAG_INIT ATOMIC_VAR_INIT memory_order atomic_flag
        memory_order_relaxed memory_order_consume memory_order_acquire memory_order_release memory_order_acq_rel
        memory_order_seq_cst atomic_bool atomic_char atomic_schar atomic_uchar atomic_short atomic_ushort
        atomic_int atomic_uint atomic_long atomic_ulong atomic_llong atomic_ullong atomic_char16_t
        atomic_char32_t atomic_wchar_t atomic_int_least8_t atomic_uint_least8_t atomic_int_least16_t
        atomic_uint_least16_t atomic_int_least32_t atomic_uint_least32_t atomic_int_least64_t
        atomic_uint_least64_t atomic_int_fast8_t atomic_uint_fast8_t atomic_int_fast16_t atomic_uint_fast16_t
        atomic_int_fast32_t atomic_uint_fast32_t atomic_int_fast64_t atomic_uint_fast64_t atomic_intptr_t
        atomic_uintptr_t atomic_size_t atomic_ptrdiff_t atomic_intmax_t atomic_uintmax_t
        kill_dependency atomic_init atomic_thread_fence atomic_signal_fence atomic_is_lock_free atomic_store
        atomic_store_explicit atomic_load atomic_load_explicit atomic_exchange atomic_exchange_explicit
        atomic_compare_exchange_strong atomic_compare_exchange_strong_explicit atomic_compare_exchange_weak
        atomic_compare_exchange_weak_explicit atomic_fetch_add atomic_fetch_add_explicit atomic_fetch_sub
        atomic_fetch_sub_explicit atomic_fetch_or atomic_fetch_or_explicit atomic_fetch_xor
        atomic_fetch_xor_explicit atomic_fetch_and atomic_fetch_and_explicit atomic_flag_test_and_set
        atomic_flag_test_and_set_explicit atomic_flag_clear atomic_flag_clear_explicit''',
    'stdbool.h': 'bool true false',
    'stddef.h': 'ptrdiff_t size_t max_align_t wchar_t NULL offsetof rsize_t',
    'stdint.h': '''
        intptr_t uintptr_t intmax_t uintmax_t INTPTR_MIN INTPTR_MAX UINTPTR_MAX INTMAX_MIN INTMAX_MAX UINTMAX_MAX
        PTRDIFF_MIN PTRDIFF_MAX SIG_ATOMIC_MIN SIG_ATOMIC_MAX SIZE_MAX WCHAR_MIN WCHAR_MAX WINT_MIN WINT_MAX
        INTMAX_C UINTMAX_C RSIZE_MAX''',
    'stdio.h': '''
        size_t FILE fpos_t NULL BUFSIZ EOF FOPEN_MAX FILENAME_MAX L_tmpnam SEEK_CUR SEEK_END SEEK_SET TMP_MAX
        stderr stdin stdout remove rename tmpfile tmpnam fclose fflush fopen freopen setbuf setvbuf fprintf
        fscanf printf scanf snprintf sprintf sscanf vfprintf vfscanf vprintf vscanf vsnprintf vsprintf vsscanf
        fgetc fgets fputc fputs getc getchar putc putchar puts ungetc fread fwrite fgetpos fseek fsetpos ftell
        rewind clearerr feof ferror perror
        L_tmpnam_s TMP_MAX_S errno_t rsize_t tmpfile_s tmpnam_s fopen_s freopen_s fprintf_s fscanf_s printf_s
        scanf_s snprintf_s sprintf_s sscanf_s vfprintf_s vfscanf_s vprintf_s vscanf_s vsnprintf_s vsprintf_s
        vsscanf_s gets_s''',
    'stdlib.h': '''
        size_t wchar_t div_t ldiv_t lldiv_t NULL EXIT_FAILURE EXIT_SUCCESS RAND_MAX MB_CUR_MAX atof atoi atol
        atoll strtod strtof strtold strtol strtoll strtoul strtoull rand srand aligned_alloc calloc free malloc
        realloc abort atexit at_quick_exit exit getenv quick_exit system bsearch qsort abs labs llabs div ldiv
        lldiv mblen mbtowc wctomb mbstowcs wcstombs
        errno_t rsize_t constraint_handler_t set_constraint_handler_s abort_handler_s ignore_handler_s getenv_s
        bsearch_s qsort_s wctomb_s mbstowcs_s wcstombs_s''',
    'stdnoreturn.h': 'noreturn',
    'string.h': '''
        size_t NULL memcpy memmove strcpy strncpy strcat strncat memcmp strcmp strcoll strncmp strxfrm memchr
        strchr strcspn strpbrk strrchr strspn strstr strtok memset strerror strlen
        errno_t rsize_t memcpy_s memmove_s strcpy_s strncpy_s strcat_s strncat_s strtok_s memset_s strerror_s
        strerrorlen_s strnlen_s''',
    'threads.h': '''
        thread_local ONCE_FLAG_INIT TSS_DTOR_ITERATIONS cnd_t thrd_t tss_t mtx_t tss_dtor_t thrd_start_t
        once_flag mtx_plain mtx_recursive mtx_timed thrd_timedout thrd_success thrd_busy thrd_error thrd_nomem
        call_once cnd_broadcast cnd_destroy cnd_init cnd_signal cnd_timedwait cnd_wait mtx_destroy mtx_init
        mtx_lock mtx_timedlock mtx_trylock mtx_unlock thrd_create thrd_current thrd_detach thrd_equal thrd_exit
        thrd_join thrd_sleep thrd_yield tss_create tss_delete tss_get tss_set''',
    'time.h': '''
        NULL CLOCKS_PER_SEC TIME_UTC size_t clock_t time_t timespec tm clock difftime mktime time timespec_get
        asctime ctime gmtime localtime strftime
        errno_t rsize_t asctime_s ctime_s gmtime_s localtime_s''',
    'uchar.h': 'mbstate_t size_t char16_t char32_t mbrtoc16 c16rtomb mbrtoc32 c32rtomb',
    'wchar.h': '''
        wchar_t size_t mbstate_t wint_t tm NULL WCHAR_MAX WCHAR_MIN WEOF fwprintf fwscanf swprintf swscanf
        vfwprintf vfwscanf vswprintf vswscanf vwprintf vwscanf wprintf wscanf fgetwc fgetws fputwc fputws fwide
        getwc getwchar putwc putwchar ungetwc wcstod wcstof wcstold wcstol wcstoll wcstoul wcstoull wcscpy
        wcsncpy wmemcpy wmemmove wcscat wcsncat wcscmp wcscoll wcsncmp wcsxfrm wmemcmp wcschr wcscspn wcspbrk
        wcsrchr wcsspn wcsstr wcstok wmemchr wcslen wmemset wcsftime btowc wctob mbsinit mbrlen mbrtowc wcrtomb
        mbsrtowcs wcsrtombs
        errno_t rsize_t fwprintf_s fwscanf_s snwprintf_s swprintf_s swscanf_s vfwprintf_s vfwscanf_s
        vsnwprintf_s vswprintf_s vswscanf_s vwprintf_s vwscanf_s wprintf_s wscanf_s wcscpy_s wcsncpy_s
        wmemcpy_s wmemmove_s wcscat_s wcsncat_s wcstok_s wcsnlen_s wcrtomb_s mbsrtowcs_s wcsrtombs_s''',
    'wctype.h': '''
        wint_t wctrans_t wctype_t WEOF iswalnum iswalpha iswblank iswcntrl iswdigit iswgraph iswlower iswprint
        iswpunct iswspace iswupper iswxdigit iswctype wctype towlower towupper towctrans wctrans''',
}

# What a C or C++ file cannot declare beside the headers of either language
# either: the entry point, the standard namespace, the null pointer's type.
OTHER_NAMES = 'main std nullptr_t'

# Macros that GCC and Clang predefine without a leading underscore on
# targets other than this machine's (in their GNU modes).
OTHER_TARGETS_MACROS = 'linux unix i386 mips sparc sun vax PPC powerpc WIN32 WIN64 WINNT'

TOKEN = re.compile(r'''
    (?P<space>\s+)
  | (?P<string>(?:u8|[uUL])?"(?:[^"\\\n]|\\.)*"|(?:u8|[uUL])?'(?:[^'\\\n]|\\.)*')
  | (?P<identifier>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<number>\.?[0-9](?:[eEpP][+-]|[A-Za-z0-9_.'])*)
  | (?P<scope>::)
  | (?P<punctuator>.)
''', re.VERBOSE | re.DOTALL)


def fail(message):
    sys.exit('make_c_names.py: ' + message)


def run(arguments, text=''):
    try:
        result = subprocess.run(arguments, input=text, capture_output=True, text=True)
    except FileNotFoundError:
        fail('%s is missing: every compiler the names come from is needed' % arguments[0])
    if result.returncode != 0:
        fail('%s: status %d:\n%s' % (' '.join(arguments), result.returncode, result.stderr))
    return result.stdout


def headers_source(headers):
    return ''.join('#include <%s>\n' % header for header in headers)


def tokens(text):
    """The tokens of a preprocessed text, without its #pragma lines."""
    text = '\n'.join(line for line in text.split('\n') if not line.lstrip().startswith('#'))
    for match in TOKEN.finditer(text):
        if match.lastgroup != 'space':
            yield match.lastgroup, match.group()


# The bracket that closes each opening one.
CLOSING = {'(': ')', '{': '}', '[': ']'}


def skip_group(toks, at, opening, closing):
    """The index after the group that opens at toks[at]."""
    depth = 0
    while at < len(toks):
        value = toks[at][1]
        if value == opening:
            depth += 1
        elif value == closing:
            depth -= 1
            if depth == 0:
                return at + 1
        at += 1
    return at


def skip_template_head(toks, at):
    """The index after "template <...>", at toks[at] == "template"."""
    at += 1
    depth = 0
    while at < len(toks):
        value = toks[at][1]
        if value in '({[':
            at = skip_group(toks, at, value, CLOSING[value])
            continue
        if value == '<':
            depth += 1
        elif value == '>':
            depth -= 1
            if depth == 0:
                return at + 1
        at += 1
    return at


# What may stand before a declarator's name in a group of parentheses: the
# attributes of a calling convention, a pointer's or a reference's sign.
DECLARATOR_SIGNS = ('*', '&', '^')

# What follows a declared name at file scope.
AFTER_NAME = ('(', ';', ',', '=', '[') + ('__attribute__', '__asm__', 'asm', '__asm', 'noexcept',
                                                     'throw', '__THROW')


def declared_names(text, keywords):
    """The names that a preprocessed C or C++ text declares at file scope:
    functions, variables, types, tags, enumeration constants, namespaces and
    the names of using-declarations.  What stands within braces other than
    those of extern "C" { } and of an unscoped enumeration, within
    parentheses or brackets, or in an initializer, is not at file scope."""
    toks = list(tokens(text))
    names = set()
    at = 0

    def identifier(i):
        return i < len(toks) and toks[i][0] == 'identifier' and toks[i][1] not in keywords

    while at < len(toks):
        kind, value = toks[at]
        following = toks[at + 1][1] if at + 1 < len(toks) else ''
        if value == 'extern' and toks[at + 1][0] == 'string' and at + 2 < len(toks) and toks[at + 2][1] == '{':
            at += 3  # a linkage block: still file scope; its closing brace is passed over below
            continue
        if value == '}':
            at += 1
            continue
        if value == 'template':
            at = skip_template_head(toks, at)
            continue
        if value == 'namespace':
            at += 1
            while at < len(toks) and toks[at][1] not in ('{', ';', '='):
                if identifier(at):
                    names.add(toks[at][1])
                at += 1
            if at < len(toks) and toks[at][1] == '{':
                at = skip_group(toks, at, '{', '}')
            continue
        if value in ('struct', 'union', 'class', 'enum'):
            scoped = value == 'enum' and following in ('class', 'struct')
            at += 2 if scoped else 1
            while at < len(toks) and toks[at][1] in ('__attribute__', '__declspec', 'alignas', '[', 'class',
                                                     'struct'):
                if toks[at][1] == '[':
                    at = skip_group(toks, at, '[', ']')
                elif toks[at][1] in ('class', 'struct'):
                    at += 1
                else:
                    at = skip_group(toks, at + 1, '(', ')')
            if identifier(at):
                names.add(toks[at][1])
                at += 1
            if at < len(toks) and toks[at][1] == '<':  # a specialization's arguments
                at = skip_template_head(toks, at - 1)
            while at < len(toks) and toks[at][1] not in ('{', ';', ')', ',', '=') and not identifier(at) \
                    and toks[at][1] not in ('*', '&'):
                at += 1
            if value == 'enum' and toks[at][1] == ':':
                while at < len(toks) and toks[at][1] not in ('{', ';'):
                    at += 1
            if at < len(toks) and toks[at][1] == ':':  # base classes
                while at < len(toks) and toks[at][1] not in ('{', ';'):
                    at += 1
            if at < len(toks) and toks[at][1] == '{':
                end = skip_group(toks, at, '{', '}')
                if value == 'enum' and not scoped:
                    names.update(enumeration_constants(toks[at + 1:end - 1], keywords))
                at = end
            continue
        if value == 'using':
            # using std::NAME; using namespace NAME; using NAME = TYPE;
            end = at
            while end < len(toks) and toks[end][1] not in (';', '='):
                end += 1
            if identifier(end - 1):
                names.add(toks[end - 1][1])
            while end < len(toks) and toks[end][1] != ';':
                end += 1
            at = end + 1
            continue
        if value == '=':
            # An initializer, up to the declaration's next declarator or end.
            at += 1
            while at < len(toks) and toks[at][1] not in (',', ';'):
                opening = toks[at][1]
                if opening in '({[':
                    at = skip_group(toks, at, opening, CLOSING[opening])
                else:
                    at += 1
            continue
        if value == '(':
            end = skip_group(toks, at, '(', ')')
            inner = at + 1
            while inner < end and toks[inner][1] in ('__attribute__', '__cdecl', '__stdcall'):
                inner = skip_group(toks, inner + 1, '(', ')') if toks[inner][1] == '__attribute__' else inner + 1
            if inner < end and toks[inner][1] in DECLARATOR_SIGNS:
                # A declarator within parentheses: (*name)(...).
                while inner < end and (toks[inner][1] in DECLARATOR_SIGNS or toks[inner][1] in keywords):
                    inner += 1
                if identifier(inner):
                    names.add(toks[inner][1])
            at = end
            continue
        if value == '[':
            at = skip_group(toks, at, '[', ']')
            continue
        if value == '{':
            at = skip_group(toks, at, '{', '}')  # a function's body
            continue
        if identifier(at) and following in AFTER_NAME and not (at > 0 and toks[at - 1][1] in ('.', '->')):
            names.add(value)
        at += 1
    return names


def enumeration_constants(body, keywords):
    names = set()
    at = 0
    while at < len(body):
        if body[at][0] == 'identifier' and body[at][1] not in keywords:
            names.add(body[at][1])
        while at < len(body) and body[at][1] != ',':
            opening = body[at][1]
            at = skip_group(body, at, opening, CLOSING[opening]) if opening in '({[' \
                else at + 1
        at += 1
    return names


def macro_names(definitions):
    return {line.split()[1].split('(')[0] for line in definitions.split('\n') if line.startswith('#define ')}


def header_text(compiler, language, headers):
    return run([compiler, '-x', language, '-E', '-P', '-'], headers_source(headers))


def keeps_every_name(compiler, language, headers, names):
    """Whether every name can name an array beside the headers; the names
    that cannot."""
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, 'arrays.' + ('c' if language == 'c' else 'cpp'))
        ordered = sorted(names)
        with open(source, 'w') as out:
            out.write(headers_source(headers))
            first_line = len(headers) + 1
            for name in ordered:
                out.write('static const double %s[1] = {1.0};\n' % name)
            out.write('double sum(void);\ndouble sum(void)\n{\n    return 0.0')
            for name in ordered:
                out.write(' + %s[0]' % name)
            out.write(';\n}\n')
        result = subprocess.run([compiler, '-x', language, '-Wall', '-Wextra', '-Werror', '-fmax-errors=0', '-c',
                                 '-o', os.path.join(work, 'arrays.o'), source], capture_output=True, text=True)
        if result.returncode == 0:
            return []
        lines = {int(m.group(1)) for m in re.finditer(r'arrays\.cp?p?:(\d+):', result.stderr)}
        refused = [ordered[line - first_line] for line in sorted(lines) if 0 <= line - first_line < len(ordered)]
        return refused or ['(%s: %s)' % (compiler, result.stderr.strip()[:2000])]


def main():
    keywords = set(KEYWORDS.split())
    names = set(keywords) | set(OTHER_NAMES.split()) | set(OTHER_TARGETS_MACROS.split())
    for header_names in LIBRARY_SUMMARY.values():
        names |= set(header_names.split())
    texts = {}
    for compiler, language in HEADER_COMPILERS:
        texts[compiler] = header_text(compiler, language, HEADERS)
        names |= declared_names(texts[compiler], keywords)
        names |= macro_names(run([compiler, '-x', language, '-dM', '-E', '-'], headers_source(HEADERS)))
    for compiler, language in PREDEFINING_COMPILERS:
        names |= macro_names(run([compiler, '-x', language, '-dM', '-E', '-']))
    names = {name for name in names if not name.startswith('_')}
    # The proof that no clashing name of the headers is left out.
    for compiler, language in HEADER_COMPILERS:
        left_out = {value for kind, value in tokens(texts[compiler])
                    if kind == 'identifier' and value not in names and not value.startswith('_')}
        refused = keeps_every_name(compiler, language, HEADERS, left_out)
        if refused:
            fail('%s: names of the headers that the list leaves out clash: %s' % (compiler, ' '.join(refused)))
    out = sys.stdout
    out.write('// SPDX-License-Identifier: MIT\n')
    out.write('// Made by tools/make_c_names.py; do not edit.\n')
    out.write('//\n')
    out.write('// The names that a C array or a GNU-assembler symbol may not take, sorted\n')
    out.write('// as strcmp orders them: the keywords of C and C++, the C17 library summary\n')
    out.write('// (its names with a width N are patterns in coef_form.cpp), the names that\n')
    out.write('// <math.h>, <stddef.h>, <stdint.h> and <complex.h> declare or define in the\n')
    out.write('// default modes of glibc and MinGW-w64, main, std, nullptr_t, and the macros\n')
    out.write('// that GCC, Clang and MinGW predefine without a leading underscore.\n')
    out.write('//\n')
    out.write('// Each name is followed by a zero byte in one string, and C_NAMES_TAKEN_AT\n')
    out.write('// tells where each begins: a table of pointers would need a relocation\n')
    out.write('// for each name in a position-independent program, made at every start.\n')
    out.write('// Only C arrays and assembler data read them: COEF_COLD_TABLE\n')
    out.write('// (code_placement.h) keeps them apart from the tables that every run reads.\n')
    ordered = sorted(names)
    at, offsets = 0, []
    for name in ordered:
        offsets.append(at)
        at += len(name) + 1
    if at > 65535:
        fail('the names take %d bytes, more than 16-bit places reach' % at)
    out.write('COEF_COLD_TABLE static const char C_NAMES_TAKEN[] =\n')
    write_wrapped(out, [' "%s\\0"' % name for name in ordered])
    out.write(';\n')
    out.write('COEF_COLD_TABLE static const std::uint16_t C_NAMES_TAKEN_AT[] = {\n')
    write_wrapped(out, [' %d,' % offset for offset in offsets])
    out.write('\n};\n')


def write_wrapped(out, items):
    """The items in lines of at most 100 characters, indented, without the
    last line's end."""
    line = '   '
    for item in items:
        if len(line) + len(item) > 100:
            out.write(line + '\n')
            line = '   '
        line += item
    out.write(line)

if __name__ == '__main__':
    main()
