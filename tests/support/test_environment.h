#pragma once
// Called first by the shared test mains.
void SetUpTestEnvironment();
