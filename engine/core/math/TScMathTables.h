#pragma once

#include <cstdint>

// Lookup tables of the fixed-point functions: built once by the engine context (or by a test on its
// own), read-only afterwards. Word formats: CORDIC tables 2.29, sine table 2.30, the rest 16.16.
class TScMathTables {
public:
    static constexpr int CORDIC_SIZE = 30;
    static constexpr int SINE_SIZE = 16384;
    static constexpr int LN_SIZE = 17;
    static constexpr int EXP_SIZE = 20;

    TScMathTables() = default;
    ~TScMathTables();
    TScMathTables(const TScMathTables&) = delete;
    TScMathTables& operator=(const TScMathTables&) = delete;

    // Allocates and fills the six tables in the order CORDIC, sine, ln, exp. Returns false (and holds
    // nothing) when an allocation fails. Building twice rebuilds.
    bool build();
    // Fills caller-owned storage (static storage for instance) and points at it without owning it.
    struct Storage {
        int32_t cordicAtan[CORDIC_SIZE];
        int32_t cordicHyperbolic[CORDIC_SIZE];
        int32_t sine[SINE_SIZE];
        int32_t ln[LN_SIZE];
        int32_t exp[EXP_SIZE];
        int32_t expNeg[EXP_SIZE];
    };
    void buildInto(Storage* storage);
    // Frees every owned table and forgets borrowed storage.
    void release();
    bool isBuilt() const { return m_sine != nullptr; }

    const int32_t* cordicAtan() const { return m_cordicAtan; }
    const int32_t* cordicHyperbolic() const { return m_cordicHyp; }
    const int32_t* sine() const { return m_sine; }
    const int32_t* ln() const { return m_ln; }
    const int32_t* exp() const { return m_exp; }
    const int32_t* expNeg() const { return m_expNeg; }

private:
    int32_t* m_cordicAtan = nullptr;
    int32_t* m_cordicHyp = nullptr;
    int32_t* m_sine = nullptr;
    int32_t* m_ln = nullptr;
    int32_t* m_exp = nullptr;
    int32_t* m_expNeg = nullptr;
    bool m_owned = false;
};

// The builders, usable on any storage of the right size.
void tscBuildCordicTables(int32_t* atanTable, int32_t* hyperbolicTable);
// Needs the arc-tangent table of tscBuildCordicTables.
void tscBuildSineTable(int32_t* sineTable, const int32_t* atanTable);
void tscBuildLnTable(int32_t* lnTable);
void tscBuildExpTables(int32_t* expTable, int32_t* expNegTable);
