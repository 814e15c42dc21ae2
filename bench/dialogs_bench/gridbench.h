#pragma once

class QApplication;

// A widget application on the offscreen platform unless the environment names one.
QApplication& benchApplication();

// Times a parameter grid's set-up against a plain table and prints the ratio.
int gridSetup(int rows, int passes);
