// The program that only makes a precompiled header for programs (pch.cmake).
int main() { return 0; }
