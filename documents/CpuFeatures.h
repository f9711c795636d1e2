#pragma once

// Whether this CPU has the x86 SHA extensions (SHA-1 and SHA-256 rounds) with SSSE3 and SSE4.1 beside
// them; false on every other architecture.
bool CpuHasShaExtensions();

// Whether this CPU and the system's saved state allow AVX-512 (F, BW, VBMI) with GFNI on 512-bit
// registers; false on every other architecture.
bool CpuHasAvx512Gfni();

// Whether this CPU has BMI1 and BMI2 (and-not, flagless rotates and shifts); false on every other
// architecture.
bool CpuHasBmi2();
