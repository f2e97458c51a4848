TalvekStart2 start complex, quality H
