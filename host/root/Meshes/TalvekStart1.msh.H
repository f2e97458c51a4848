TalvekStart1 start complex, quality H
