// The bridge suite lands here.
